#pragma once

// The lexical layer of the TOML 1.0 reader: strings, numbers and date-times.
// The reader uses it to check values where they stand; decoding runs it again
// over a value's own text to produce the decoded form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch/toml/nodes.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml::detail {

class Scanner {
  public:
    explicit Scanner(std::string_view text, std::size_t pos = 0) : m_text(text), m_pos(pos) {}

    const ReadError& error() const { return m_error; }
    std::size_t pos() const { return m_pos; }

    /// Any of the four string forms, starting at its opening quote. `decoded`
    /// receives the string's value when given.
    bool string(std::string* decoded);
    /// A number, boolean-free scalar or date-time starting here: fills the
    /// kind, and the value of an integer or a float.
    bool number_or_datetime(ValueNode& node);
    /// A date-time starting here; `when` receives its fields.
    bool datetime(Datetime& when);

  protected:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool starts_with(std::string_view word) const {
        return m_pos <= m_text.size() && m_text.size() - m_pos >= word.size() &&
               std::char_traits<char>::compare(m_text.data() + m_pos, word.data(), word.size()) ==
                   0;
    }
    bool fail(std::string message) { return fail_at(m_pos, std::move(message)); }
    bool fail_at(std::size_t offset, std::string message);
    /// Steps over the well-formed UTF-8 sequence at `at`, whose first byte is not
    /// ASCII; false, with the error there, when it is not well-formed. Only strings
    /// and comments may hold such bytes, so the reader checks them where it finds them.
    bool utf8_sequence(const char*& at);

    std::string_view m_text;
    std::size_t m_pos = 0;

  private:
    bool quoted_string(std::string* decoded, char quote, bool multiline);
    bool escape(std::string* decoded);
    bool line_ending_backslash();
    bool closing_quotes(char quote, std::string* decoded, bool& closed);
    bool string_newline(std::string* decoded);
    bool plain_char(std::string* decoded, bool literal);

    bool integer_with_prefix(ValueNode& node);
    bool decimal_number(ValueNode& node);
    bool digits(bool (*is_digit)(char), const char* what);

    bool date(Datetime& when);
    bool time(Datetime& when);
    bool offset(Datetime& when);
    bool two_digits(int& value, const char* what);

    ReadError m_error;
};

// What each byte can be, looked up once per byte in the reader's inner loops.
enum CharClass : std::uint8_t {
    bare_key_char = 1,  // A-Z a-z 0-9 - _
    decimal_digit = 2,
    // Ends a run of plain ASCII characters in a basic string: the quote, a backslash,
    // the control characters TOML 1.0 keeps out of strings and comments (all but tab),
    // and the first byte of a UTF-8 sequence, which is checked there.
    ends_basic_run = 4,
    ends_literal_run = 8,   // the same for a literal string: its quote, the controls, UTF-8
    ends_comment_run = 16,  // the controls and UTF-8 alone, for comments
    blank = 32,             // space and tab, TOML's whitespace within a line
};

inline constexpr std::array<std::uint8_t, 256> char_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        const bool digit = c >= '0' && c <= '9';
        if (digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')
            bits |= bare_key_char;
        if (digit) bits |= decimal_digit;
        if ((c < 0x20 && c != '\t') || c == 0x7F || c >= 0x80)
            bits |= ends_basic_run | ends_literal_run | ends_comment_run;
        if (c == '"' || c == '\\') bits |= ends_basic_run;
        if (c == '\'') bits |= ends_literal_run;
        if (c == ' ' || c == '\t') bits |= blank;
        classes[static_cast<std::size_t>(c)] = bits;
    }
    return classes;
}();

inline bool has_class(char c, CharClass wanted) {
    return (char_classes[static_cast<unsigned char>(c)] & wanted) != 0;
}
inline bool is_decimal_digit(char c) {
    return has_class(c, decimal_digit);
}
inline bool is_bare_key_char(char c) {
    return has_class(c, bare_key_char);
}

}  // namespace ferrolink::patch::toml::detail
