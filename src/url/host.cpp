/*
 * Turns the text of a URL host into its serialised form. parse_host picks the route: bracketed
 * text runs through Ipv6Parser and is written back by serialize_ipv6, an opaque host is only
 * checked and percent-encoded, and the rest is converted to an ASCII domain first. If that domain
 * ends in a number it has to parse as IPv4, and the dotted address replaces it. The numeric
 * parsers signal failure with an empty optional, which their callers turn into the invalid-host
 * message.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "url/detail.h"
#include "url/url.h"

namespace ferrolink::url::detail {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Any value above this fails every range check of the IPv4 parser, so larger
// numbers are clamped to it instead of overflowing.
constexpr std::uint64_t ipv4_number_ceiling = std::uint64_t{1} << 40;

// Gives -1 for a character that is no digit in `radix`. The min() keeps radix 8 to '0' through
// '7'.
int digit_value(char c, int radix) {
    if (radix == 16 && is_ascii_hex_digit(c)) {
        return is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10;
    }
    if (c >= '0' && c < '0' + std::min(radix, 10)) return c - '0';
    return -1;
}

// URL Standard: IPv4 number parser.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // Rejects an empty part, as in "1..2".
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        // A bare "0x" leaves nothing to read, so it counts as 0.
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        // A lone "0" is too short to get here and stays decimal; "010" is 8, and "08" fails on its
        // second digit.
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        int digit = digit_value(c, radix);
        if (digit < 0) return std::nullopt;
        // Clamping does not end the loop, so a bad digit late in a long number still rejects it.
        value =
            std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     ipv4_number_ceiling);
    }
    return value;
}

// The parts of a domain split on ".", without the empty part after a final ".".
std::string_view without_final_dot(std::string_view domain) {
    if (domain.size() > 1 && domain.back() == '.') domain.remove_suffix(1);
    return domain;
}

// URL Standard: ends in a number checker.
bool ends_in_a_number(std::string_view domain) {
    if (domain.empty()) return false;
    domain = without_final_dot(domain);
    // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole domain is the last
    // label.
    std::string_view last = domain.substr(domain.rfind('.') + 1);
    // Digits alone are enough, even "09", which is not valid octal: parse_ipv4 then fails the host
    // instead of it passing as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

// URL Standard: IPv4 parser.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    input = without_final_dot(input);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    // `count` is the index of the part being read. The break skips the increment, so afterwards it
    // is the index of the last part.
    for (std::size_t start = 0;; ++count) {
        std::size_t dot = input.find('.', start);
        if (count == numbers.size()) return std::nullopt;
        auto number = parse_ipv4_number(input.substr(start, dot - start));
        if (!number) return std::nullopt;
        numbers[count] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::uint64_t last = numbers[count];
    if (std::any_of(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(count),
                    [](std::uint64_t n) { return n > 255; })) {
        return std::nullopt;
    }
    // The last part fills all bytes that the earlier ones leave. In "127.1" count is 1, so the
    // last part may go up to 2^24 - 1, and the address is (127 << 24) + 1, or 127.0.0.1.
    if (last >= (std::uint64_t{1} << (8 * (4 - count)))) return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

// URL Standard: IPv4 serializer.
std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    out.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        char digits[3];
        out.append(digits, std::to_chars(digits, digits + 3, (address >> shift) & 0xff).ptr);
        if (shift) out.push_back('.');
    }
    return out;
}

// URL Standard: IPv6 parser. `c()` is the code point at the pointer, or -1 at the end.
class Ipv6Parser {
  public:
    explicit Ipv6Parser(std::string_view input) : m_input(input) {}

    // Good for one call per object, as the pointer, pieces and flags are not reset.
    std::optional<Ipv6Address> run() {
        if (c() == ':') {
            if (at(m_pointer + 1) != ':') return std::nullopt;
            m_pointer += 2;
            // Piece 0 stays zero and is counted as part of the "::", so m_compress is 1 here.
            m_compress = ++m_piece_index;
        }
        while (c() != -1) {
            // Also keeps piece() from writing past the eighth element.
            if (m_piece_index == 8) return std::nullopt;
            // piece() has already consumed the colon after a piece, so one seen here is the second
            // of a "::".
            if (c() == ':') {
                if (m_compress) return std::nullopt;
                ++m_pointer;
                m_compress = ++m_piece_index;
                continue;
            }
            if (!piece()) return std::nullopt;
            if (m_ipv4_done) break;
        }
        return finish();
    }

  private:
    int at(std::size_t index) const {
        return index < m_input.size() ? static_cast<unsigned char>(m_input[index]) : -1;
    }
    int c() const { return at(m_pointer); }

    // Steps 5.3 to 5.8: one hexadecimal piece, or the embedded IPv4 address.
    bool piece() {
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && c() != -1 && is_ascii_hex_digit(c())) {
            value = value * 16 + static_cast<unsigned>(digit_value(static_cast<char>(c()), 16));
            ++m_pointer;
            ++length;
        }
        if (c() == '.') {
            if (length == 0) return false;
            // Goes back over the digits, which were read as hexadecimal, to read them again as
            // decimal.
            m_pointer -= length;
            return embedded_ipv4();
        }
        if (c() == ':') {
            ++m_pointer;
            // A single colon must not end the address; "1::" passes because another colon follows.
            if (c() == -1) return false;
        } else if (c() != -1) {
            return false;
        }
        m_address[m_piece_index++] = static_cast<std::uint16_t>(value);
        return true;
    }

    bool embedded_ipv4() {
        // The four decimal numbers take two pieces, so the first can be at index 6 at the latest.
        if (m_piece_index > 6) return false;
        int numbers_seen = 0;
        while (c() != -1) {
            if (numbers_seen > 0) {
                if (c() != '.' || numbers_seen >= 4) return false;
                ++m_pointer;
            }
            if (c() == -1 || !is_ascii_digit(c())) return false;
            int part = -1;
            while (c() != -1 && is_ascii_digit(c())) {
                // A further digit after a leading zero is refused: "0" is fine, "01" is not.
                if (part == 0) return false;
                part = (part < 0 ? 0 : part * 10) + (c() - '0');
                if (part > 255) return false;
                ++m_pointer;
            }
            // Two numbers share a piece, which must start at zero: 192 then 168 gives 192 * 256 +
            // 168 = 0xc0a8.
            m_address[m_piece_index] =
                static_cast<std::uint16_t>(m_address[m_piece_index] * 0x100 + part);
            ++numbers_seen;
            if (numbers_seen == 2 || numbers_seen == 4) ++m_piece_index;
        }
        m_ipv4_done = true;
        return numbers_seen == 4;
    }

    std::optional<Ipv6Address> finish() {
        // Moves the pieces read after "::" to the end, leaving zeros in the gap. "1::2:3" arrives
        // as 1,0,2,3 with m_compress 2 and m_piece_index 4; two swaps make it 1,0,0,0,0,0,2,3.
        if (m_compress) {
            std::size_t swaps = m_piece_index - *m_compress;
            for (std::size_t index = 7; index != 0 && swaps > 0; --index, --swaps) {
                std::swap(m_address[index], m_address[*m_compress + swaps - 1]);
            }
        } else if (m_piece_index != 8) {
            return std::nullopt;
        }
        return m_address;
    }

    std::string_view m_input;
    std::size_t m_pointer = 0;
    // Index of the next piece to fill.
    std::size_t m_piece_index = 0;
    // Index just after the zero piece that stands for "::"; empty until one is seen.
    std::optional<std::size_t> m_compress;
    bool m_ipv4_done = false;
    Ipv6Address m_address{};
};

// The first longest run of two or more zero pieces, which the serializer compresses.
std::optional<std::size_t> compressed_run(const Ipv6Address& address) {
    std::optional<std::size_t> best;
    // Starting at 1 leaves a single zero uncompressed, and the strict comparison below keeps the
    // first of equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) ++end;
        if (end - i > best_length) {
            best = i;
            best_length = end - i;
        }
        i = std::max(end, i + 1);
    }
    return best;
}

// URL Standard: IPv6 serializer, with the brackets of the host serializer.
std::string serialize_ipv6(const Ipv6Address& address) {
    static constexpr char hex_lower[] = "0123456789abcdef";
    std::optional<std::size_t> compress = compressed_run(address);
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (compress == i) {
            // A piece before the run has already written its own colon, so only a run at the start
            // needs both.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (address[i] >> shift) & 0xf;
            // Drops leading zeros but keeps the last digit, so a zero piece outside the run prints
            // as "0".
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            out.push_back(hex_lower[digit]);
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// URL Standard: opaque-host parser.
Result<std::string> parse_opaque_host(std::string_view input) {
    // "%" is not forbidden here and the C0 control set leaves it alone, so existing escapes pass
    // through unchanged.
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            return fail(std::string(invalid_host_message));
        }
    }
    std::string out;
    percent_encode(out, input, EncodeSet::C0Control);
    return out;
}

// URL Standard: host parser steps 4 to 7, for hosts of special URLs.
Result<std::string> parse_domain_host(std::string_view input) {
    // Decoding comes first so that escapes meet the same checks as plain text: "%2F" becomes "/"
    // and is refused.
    auto ascii = input.find('%') == std::string_view::npos ? domain_to_ascii(input)
                                                           : domain_to_ascii(percent_decode(input));
    if (!ascii) return ascii;
    if (!ends_in_a_number(*ascii)) return ascii;
    auto address = parse_ipv4(*ascii);
    if (!address) return fail(std::string(invalid_host_message));
    return serialize_ipv4(*address);
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    // Tested before `is_opaque`, so brackets mean IPv6 for both kinds of host. "[]" fails in the
    // parser, having neither eight pieces nor "::".
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return fail(std::string(invalid_host_message));
        auto address = Ipv6Parser(input.substr(1, input.size() - 2)).run();
        if (!address) return fail(std::string(invalid_host_message));
        return serialize_ipv6(*address);
    }
    if (is_opaque) return parse_opaque_host(input);
    return parse_domain_host(input);
}

}  // namespace ferrolink::url::detail
