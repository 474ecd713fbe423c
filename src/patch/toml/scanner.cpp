/*
 * Scans TOML strings, numbers and date-times from the current position, checking the grammar and,
 * where the caller asks for it, producing the decoded value. string() and number_or_datetime()
 * look a few characters ahead to choose a form, then hand over to a routine for that form, which
 * moves m_pos past what it accepts. Failure is a false return, passed straight up, with the
 * message and offset held in m_error. Strings can be scanned with a null target, which applies the
 * same checks but stores nothing. What follows a scanned value is left for the caller to judge.
 */
#include "patch/toml/scanner.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/charconv.h"
#include "common/utf8.h"

namespace ferrolink::patch::toml::detail {

namespace {

bool is_hex_digit(char c) {
    return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}
bool is_binary_digit(char c) {
    return c == '0' || c == '1';
}

// std::from_chars takes a leading minus but no plus, so plus signs go along with the underscores.
// Dropping one in an exponent changes nothing: `1e+5` and `1e5` are equal.
std::string without_underscores(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c != '_' && c != '+') clean += c;
    }
    return clean;
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month indexes the array, so it must already be known to lie in 1 to 12; date() checks it
// first.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

ValueKind kind_of(DatetimeKind kind) {
    switch (kind) {
        case DatetimeKind::OffsetDateTime:
            return ValueKind::OffsetDateTime;
        case DatetimeKind::LocalDateTime:
            return ValueKind::LocalDateTime;
        case DatetimeKind::LocalDate:
            return ValueKind::LocalDate;
        case DatetimeKind::LocalTime:
            return ValueKind::LocalTime;
    }
    return ValueKind::LocalDate;
}

}  // namespace

bool Scanner::fail_at(std::size_t offset, std::string message) {
    // The first error wins, so a caller that fails as a consequence can't replace the more exact
    // message. An empty message stands for no error, so every failure needs a text.
    if (m_error.message.empty()) m_error = ReadError{offset, std::move(message)};
    return false;
}

bool Scanner::utf8_sequence(const char*& at) {
    const auto offset = static_cast<std::size_t>(at - m_text.data());
    const Utf8Step step = decode_utf8_step(m_text, offset);
    if (!step.valid) return fail_at(offset, "invalid UTF-8");
    // The caller's pointer moves only on success, and it must point into m_text for the offset
    // above to make sense.
    at += step.length;
    return true;
}

// TOML 1.0, "String": basic, multi-line basic, literal, multi-line literal.
bool Scanner::string(std::string* decoded) {
    const char quote = peek();
    // Two quotes followed by anything else are an empty single-line string: only the first is
    // stepped over here, and the second then closes it.
    const bool multiline = peek(1) == quote && peek(2) == quote;
    m_pos += multiline ? 3 : 1;
    return quoted_string(decoded, quote, multiline);
}

// Basic strings ("...") take escapes; literal strings ('...') hold every
// character as it stands.
bool Scanner::quoted_string(std::string* decoded, char quote, bool multiline) {
    const bool basic = quote == '"';
    const CharClass run_end = basic ? ends_basic_run : ends_literal_run;
    // Remembered so that an unterminated string is reported where it opens and not at the end of
    // the text.
    const std::size_t open = m_pos - (multiline ? 3 : 1);
    // A newline right after the opening delimiter is trimmed.
    if (multiline && !string_newline(nullptr) && !m_error.message.empty()) return false;
    const char* const end = m_text.data() + m_text.size();
    // Each round copies one run of ordinary characters, then deals with the byte that stopped it.
    // Valid UTF-8 sequences are stepped over inside the run, so mixed text is still appended in
    // one piece.
    while (true) {
        const char* const from = m_text.data() + m_pos;
        const char* run = from;
        while (true) {
            while (run != end && !has_class(*run, run_end)) ++run;
            if (run == end || static_cast<unsigned char>(*run) < 0x80) break;
            if (!utf8_sequence(run)) return false;
        }
        if (decoded != nullptr) decoded->append(from, run);
        m_pos = static_cast<std::size_t>(run - m_text.data());
        // Must come before peek(), which answers a zero byte at the end of the text; that would be
        // reported as a control character.
        if (at_end()) return fail_at(open, "unterminated string");
        const char c = peek();
        if (c == quote) {
            if (!multiline) {
                ++m_pos;
                return true;
            }
            bool closed = false;
            if (!closing_quotes(quote, decoded, closed)) return false;
            if (closed) return true;
        } else if (c == '\\') {
            // Only basic strings get here, since a backslash does not end a run in a literal
            // string. In a multi-line string, whitespace after the backslash means a trimmed line
            // end; in a single-line one it is an invalid escape.
            const char next = peek(1);
            const bool line_end = next == ' ' || next == '\t' || next == '\n' || next == '\r';
            if (multiline && line_end ? !line_ending_backslash() : !escape(decoded)) return false;
        } else if (c == '\n' || c == '\r') {
            if (!multiline) return fail_at(open, "unterminated string");
            // A newline character is known to be here, so false can only mean a lone carriage
            // return, and the error is already set.
            if (!string_newline(decoded)) return false;
        } else {
            return fail(basic ? "control characters must be escaped in strings"
                              : "control characters are not allowed in literal strings");
        }
    }
}

// Multi-line strings may hold one or two quotes in a row, also right before the
// closing delimiter ("""a"""""" is a string ending in two quotes).
bool Scanner::closing_quotes(char quote, std::string* decoded, bool& closed) {
    std::size_t count = 0;
    while (peek(count) == quote) ++count;
    // Five is the longest valid row: two quotes of content and three that close. Four quotes keep
    // one and close, while two are both content and the string goes on.
    if (count > 5) return fail("too many quotes in a row in a multi-line string");
    closed = count >= 3;
    const std::size_t kept = closed ? count - 3 : count;
    if (decoded != nullptr) decoded->append(kept, quote);
    m_pos += count;
    return true;
}

// A line feed, or a carriage return followed by one; decoded as a line feed.
// Answers false without an error when there is no newline here.
bool Scanner::string_newline(std::string* decoded) {
    // Since false can mean either no newline or a lone carriage return, callers that need to tell
    // them apart look at m_error.
    if (peek() == '\n') {
        ++m_pos;
    } else if (peek() == '\r' && peek(1) == '\n') {
        m_pos += 2;
    } else if (peek() == '\r') {
        return fail("carriage return without a line feed");
    } else {
        return false;
    }
    if (decoded != nullptr) *decoded += '\n';
    return true;
}

// "\" at the end of a line in a multi-line basic string trims the line end and
// all whitespace and newlines after it.
bool Scanner::line_ending_backslash() {
    const std::size_t start = m_pos++;
    while (peek() == ' ' || peek() == '\t') ++m_pos;
    if (!string_newline(nullptr)) {
        // Nothing but spaces or tabs may stand between the backslash and the line end. If
        // string_newline has already reported a lone carriage return, that error is kept.
        return m_error.message.empty() ? fail_at(start, "invalid escape sequence") : false;
    }
    while (true) {
        if (peek() == ' ' || peek() == '\t') {
            ++m_pos;
        } else if (!string_newline(nullptr)) {
            // The trimming ends at the first character that is not whitespace, which is success
            // unless a lone carriage return stopped it.
            return m_error.message.empty();
        }
    }
}

// TOML 1.0, "String": \b \t \n \f \r \" \\ \uXXXX \UXXXXXXXX.
bool Scanner::escape(std::string* decoded) {
    // Errors point at the backslash, though m_pos has moved on by the time they are found.
    const std::size_t start = m_pos;
    const char code = peek(1);
    m_pos += 2;
    char simple = 0;
    switch (code) {
        case 'b':
            simple = '\b';
            break;
        case 't':
            simple = '\t';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'r':
            simple = '\r';
            break;
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case 'u':
        case 'U':
            break;
        default:
            return fail_at(start, "invalid escape sequence");
    }
    // Zero is left only for the two unicode forms, as none of the simple escapes stands for a zero
    // byte.
    if (simple != 0) {
        if (decoded != nullptr) *decoded += simple;
        return true;
    }
    const std::size_t length = code == 'u' ? 4 : 8;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char digit = peek(i);
        if (!is_hex_digit(digit)) return fail_at(start, "invalid unicode escape");
        // Setting bit 0x20 turns an upper-case letter into lower case, so `F` and `f` both give 5
        // + 10 = 15. Eight hex digits fill the 32 bits exactly, so the value can't overflow before
        // the range check.
        value = value * 16 + static_cast<std::uint32_t>(
                                 is_decimal_digit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10);
    }
    m_pos += length;
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return fail_at(start, "unicode escape is not a Unicode scalar value");
    }
    if (decoded != nullptr) append_utf8(*decoded, value);
    return true;
}

bool Scanner::number_or_datetime(ValueNode& node) {
    const bool two_digits = is_decimal_digit(peek()) && is_decimal_digit(peek(1));
    // Two digits and a colon start a time, four digits and a minus start a date. No TOML number
    // has either character there, so the choice is final.
    if (two_digits && (peek(2) == ':' || (is_decimal_digit(peek(2)) && is_decimal_digit(peek(3)) &&
                                          peek(4) == '-'))) {
        // The fields are checked and then dropped: the node keeps just the kind. A caller that
        // wants them scans the text again through datetime().
        Datetime when;
        if (!datetime(when)) return false;
        node.kind = kind_of(when.kind);
        return true;
    }
    const std::size_t start = m_pos;
    const bool signed_number = peek() == '+' || peek() == '-';
    if (signed_number) ++m_pos;
    if (starts_with("inf") || starts_with("nan")) {
        const double magnitude = peek() == 'i' ? std::numeric_limits<double>::infinity()
                                               : std::numeric_limits<double>::quiet_NaN();
        node.kind = ValueKind::Float;
        node.floating = m_text[start] == '-' ? -magnitude : magnitude;
        m_pos += 3;
        return true;
    }
    // A signed `-0x1` is not taken here; decimal_number reads `-0` and stops before the `x`.
    if (!signed_number && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
        return integer_with_prefix(node);
    }
    // Steps back to the sign, which decimal_number reads itself.
    m_pos = start;
    return decimal_number(node);
}

// TOML 1.0, "Integer": hex-int, oct-int and bin-int take no sign.
bool Scanner::integer_with_prefix(ValueNode& node) {
    const char prefix = peek(1);
    m_pos += 2;
    const std::size_t first = m_pos;
    const int base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
    auto* is_digit = base == 16 ? is_hex_digit : base == 8 ? is_octal_digit : is_binary_digit;
    if (!digits(is_digit, "integer")) return false;
    const std::string clean = without_underscores(m_text.substr(first, m_pos - first));
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(clean.data(), clean.data() + clean.size(), value, base);
    // Reading into an unsigned type and comparing refuses values above the signed maximum, where a
    // cast alone would turn 0xFFFFFFFFFFFFFFFF into -1. The error offset goes back over the two
    // prefix characters.
    if (error != std::errc{} ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail_at(first - 2, "integer does not fit in 64 bits");
    }
    node.kind = ValueKind::Integer;
    node.integer = static_cast<std::int64_t>(value);
    return true;
}

// TOML 1.0, "Integer" and "Float": dec-int [ "." digits ] [ exp ].
bool Scanner::decimal_number(ValueNode& node) {
    const std::size_t start = m_pos;
    if (peek() == '+' || peek() == '-') ++m_pos;
    const std::size_t whole = m_pos;
    if (!digits(is_decimal_digit, "number")) return false;
    // A single zero passes, so `0` and `0.5` are fine, while `012` and `0_1` are refused.
    if (m_text[whole] == '0' && m_pos - whole > 1)
        return fail_at(whole, "leading zeros are not allowed");
    bool is_float = false;
    if (peek() == '.') {
        ++m_pos;
        if (!digits(is_decimal_digit, "fraction")) return false;
        is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++m_pos;
        if (peek() == '+' || peek() == '-') ++m_pos;
        if (!digits(is_decimal_digit, "exponent")) return false;
        is_float = true;
    }
    const std::string_view written = m_text.substr(start, m_pos - start);
    // Most numbers are written without underscores or a plus sign: read in place.
    const bool plain = written.find_first_of("_+") == std::string_view::npos;
    const std::string clean = plain ? std::string() : without_underscores(written);
    // May be a view into `clean`, which therefore has to live until the end of the function.
    const std::string_view digits_only = plain ? written : std::string_view(clean);
    const char* first = digits_only.data();
    const char* last = digits_only.data() + digits_only.size();
    if (!is_float) {
        node.kind = ValueKind::Integer;
        // The minus sign is part of the text parsed, so the lowest 64-bit value, whose magnitude
        // has no positive counterpart, is still accepted.
        const auto result = std::from_chars(first, last, node.integer);
        if (result.ec != std::errc{}) return fail_at(start, "integer does not fit in 64 bits");
        return true;
    }
    node.kind = ValueKind::Float;
    double value = 0;
    const auto result = from_chars_double(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to represent rounds to zero; too large is refused.
        if (digits_only.find("e-") == std::string_view::npos &&
            digits_only.find("E-") == std::string_view::npos) {
            return fail_at(start, "float does not fit in 64 bits");
        }
        value = 0.0;
    }
    // Gives back the sign that the zero above has lost: `-1e-400` becomes -0.0. Other negative
    // values come out unchanged.
    node.floating = digits_only.front() == '-' ? -std::abs(value) : value;
    return true;
}

// One or more digits; an underscore must stand between two digits.
bool Scanner::digits(bool (*is_digit)(char), const char* what) {
    // Requiring a digit first rules out a leading underscore. `1_000` passes, as each underscore
    // is consumed together with the digit after it, while `1__2` and `1_` fail.
    if (!is_digit(peek())) return fail(std::string("expected a digit in the ") + what);
    while (true) {
        if (is_digit(peek())) {
            ++m_pos;
        } else if (peek() == '_' && is_digit(peek(1))) {
            m_pos += 2;
        } else if (peek() == '_') {
            return fail("an underscore must stand between two digits");
        } else {
            return true;
        }
    }
}

// RFC 3339 as TOML 1.0 uses it: full-date, partial-time, full-date "T" or " "
// partial-time, and the same with a time offset.
bool Scanner::datetime(Datetime& when) {
    if (peek(2) == ':') {
        when.kind = DatetimeKind::LocalTime;
        return time(when);
    }
    if (!date(when)) return false;
    when.kind = DatetimeKind::LocalDate;
    const char delimiter = peek();
    // A space is taken as the delimiter only if two digits and a colon follow, so that a date with
    // just a space or a comment after it stays a local date. After a `T` a time is required.
    const bool time_follows = delimiter == 'T' || delimiter == 't' ||
                              (delimiter == ' ' && is_decimal_digit(peek(1)) &&
                               is_decimal_digit(peek(2)) && peek(3) == ':');
    if (!time_follows) return true;
    ++m_pos;
    if (!time(when)) return false;
    when.kind = DatetimeKind::LocalDateTime;
    const char zone = peek();
    if (zone != 'Z' && zone != 'z' && zone != '+' && zone != '-') return true;
    when.kind = DatetimeKind::OffsetDateTime;
    return offset(when);
}

bool Scanner::date(Datetime& when) {
    // The four digits are read as two pairs: 1979 is 19 * 100 + 79.
    int century = 0;
    int year_in_century = 0;
    if (!two_digits(century, "year") || !two_digits(year_in_century, "year")) return false;
    when.year = century * 100 + year_in_century;
    if (peek() != '-') return fail("expected \"-\" in the date");
    ++m_pos;
    if (!two_digits(when.month, "month")) return false;
    if (peek() != '-') return fail("expected \"-\" in the date");
    ++m_pos;
    const std::size_t day_at = m_pos;
    if (!two_digits(when.day, "day")) return false;
    // The month starts three characters before the day, two digits and a dash. This test must
    // precede the next one, which looks up the month's length.
    if (when.month < 1 || when.month > 12) return fail_at(day_at - 3, "month out of range");
    if (when.day < 1 || when.day > days_in_month(when.year, when.month)) {
        return fail_at(day_at, "day out of range for its month");
    }
    return true;
}

bool Scanner::time(Datetime& when) {
    const std::size_t start = m_pos;
    if (!two_digits(when.hour, "hour")) return false;
    if (peek() != ':') return fail("expected \":\" in the time");
    ++m_pos;
    if (!two_digits(when.minute, "minute")) return false;
    if (peek() != ':') return fail("seconds are required in a time");
    ++m_pos;
    if (!two_digits(when.second, "second")) return false;
    // Second 60 is a leap second.
    if (when.hour > 23 || when.minute > 59 || when.second > 60)
        return fail_at(start, "time out of range");
    if (peek() != '.') return true;
    ++m_pos;
    if (!is_decimal_digit(peek())) return fail("expected a digit in the fraction of a second");
    // The first digit counts 100,000,000 nanoseconds, so `.5` gives 500,000,000. After nine digits
    // the scale is zero, so further ones are accepted but cut off, not rounded. The digits are
    // added to the field, which must be zero on entry.
    std::uint32_t scale = 100'000'000;
    for (; is_decimal_digit(peek()); ++m_pos) {
        when.nanosecond += static_cast<std::uint32_t>(peek() - '0') * scale;
        scale /= 10;
    }
    return true;
}

bool Scanner::offset(Datetime& when) {
    // `Z` leaves offset_minutes as it was handed in.
    if (peek() == 'Z' || peek() == 'z') {
        ++m_pos;
        return true;
    }
    const int sign = peek() == '-' ? -1 : 1;
    ++m_pos;
    const std::size_t start = m_pos;
    int hours = 0;
    int minutes = 0;
    if (!two_digits(hours, "offset hour")) return false;
    if (peek() != ':') return fail("expected \":\" in the time offset");
    ++m_pos;
    if (!two_digits(minutes, "offset minute")) return false;
    if (hours > 23 || minutes > 59) return fail_at(start, "time offset out of range");
    // The sign applies to hours and minutes together: `-07:30` is -(7 * 60 + 30) = -450.
    when.offset_minutes = sign * (hours * 60 + minutes);
    return true;
}

bool Scanner::two_digits(int& value, const char* what) {
    // peek() answers a zero byte past the end, so text that breaks off early fails here as well,
    // with the value left untouched.
    if (!is_decimal_digit(peek()) || !is_decimal_digit(peek(1))) {
        return fail(std::string("expected two digits for the ") + what);
    }
    value = (peek() - '0') * 10 + (peek(1) - '0');
    m_pos += 2;
    return true;
}

}  // namespace ferrolink::patch::toml::detail
