#pragma once

// RFC 8259 JSON grammar, optionally widened to the JSON-with-comments dialect
// (comments and trailing commas, nothing else). It only recognises: each token is
// reported to a handler with its byte span, so one grammar serves the value
// builder and the concrete syntax tree alike.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ferrolink::json_grammar {

using Syntax = JsonSyntax;
using SyntaxError = JsonReadFailure;

enum class Literal { Null, True, False };

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

inline bool is_json_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// A handler receives, with byte offsets into the text:
///   begin_object(at) end_object(at) begin_array(at) end_array(at) colon(at) comma(at)
///   key(begin, end, escaped) string(begin, end, escaped)   spans include the quotes
///   number(begin, end, integer) -> bool (false: out of range)
///   literal(begin, end, Literal)
/// A text holding more than `max_values` containers and strings (keys not
/// counted) is refused at the first one past the budget.
template <class Handler>
class Grammar {
  public:
    Grammar(std::string_view text, Syntax syntax, Handler& handler,
            std::size_t max_values = unlimited_json_values)
        : m_text(text), m_syntax(syntax), m_handler(handler), m_max_values(max_values) {}

    // Good for one call: neither the position nor the count of values is reset.
    std::optional<SyntaxError> run() {
        // The mark takes three bytes. Offsets still count from the start of the text, mark
        // included.
        if (m_syntax.leading_bom && m_text.starts_with(byte_order_mark)) m_pos = 3;
        if (!skip_trivia()) return m_error;
        if (at_end()) {
            if (m_syntax.empty_document) return std::nullopt;
            return SyntaxError{m_pos, "EOF while parsing a value"};
        }
        if (!value(0) || !skip_trivia()) return m_error;
        if (!at_end()) return SyntaxError{m_pos, "trailing characters"};
        return std::nullopt;
    }

  private:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    // Always false, so that a failing step can record its error and return in one statement.
    bool error(std::size_t offset, std::string_view description) {
        m_error = SyntaxError{offset, description};
        return false;
    }

    // The position after the run of bytes that `table` marks, from `from` on.
    std::size_t run_end(std::size_t from, const std::array<bool, 256>& table) const {
        const char* const end = m_text.data() + m_text.size();
        const char* at = m_text.data() + from;
        while (at != end && table[static_cast<unsigned char>(*at)]) ++at;
        return static_cast<std::size_t>(at - m_text.data());
    }

    static constexpr std::array<bool, 256> whitespace_bytes = [] {
        std::array<bool, 256> whitespace{};
        for (char c : {' ', '\t', '\n', '\r'}) whitespace[static_cast<unsigned char>(c)] = true;
        return whitespace;
    }();

    bool skip_trivia() {
        while (true) {
            m_pos = run_end(m_pos, whitespace_bytes);
            if (at_end()) return true;
            const char c = peek();
            if (c == '/' && m_syntax.comments && m_pos + 1 < m_text.size()) {
                if (m_text[m_pos + 1] == '/') {
                    m_pos = std::min(m_text.find_first_of("\r\n", m_pos + 2), m_text.size());
                } else if (m_text[m_pos + 1] == '*') {
                    const std::size_t close = m_text.find("*/", m_pos + 2);
                    if (close == std::string_view::npos) {
                        return error(m_text.size(), "EOF while parsing a comment");
                    }
                    m_pos = close + 2;
                } else {
                    return true;
                }
            } else {
                return true;
            }
        }
    }

    bool value(std::size_t depth) {
        if (at_end()) return error(m_pos, "EOF while parsing a value");
        // Counted before anything is reported. With a budget of 2, "[[],[]]" is refused at offset
        // 4, where its third array opens. Keys stay uncounted because object calls string
        // directly, not through here.
        if (takes_memory(peek()) && ++m_values > m_max_values) {
            m_error = SyntaxError{m_pos, "too many containers and strings", true};
            return false;
        }
        switch (peek()) {
            case '{':
                // The outermost container has depth 1, so max_json_depth containers may nest and
                // the next one is refused at its opening byte.
                return object(depth + 1);
            case '[':
                return array(depth + 1);
            case '"': {
                const std::size_t begin = m_pos;
                bool escaped = false;
                if (!string(escaped)) return false;
                m_handler.string(begin, m_pos, escaped);
                return true;
            }
            case 't':
                return literal("true", Literal::True);
            case 'f':
                return literal("false", Literal::False);
            case 'n':
                return literal("null", Literal::Null);
            default:
                if (peek() == '-' || is_digit(peek())) return number();
                return error(m_pos, "expected value");
        }
    }

    // RFC 8259, section 4: member = string name-separator value, separated by ",".
    bool object(std::size_t depth) {
        if (depth > max_json_depth) return error(m_pos, "recursion limit exceeded");
        // The handler gets the offset of the brace itself, and the position then moves past it;
        // the other punctuation below works the same way.
        m_handler.begin_object(m_pos++);
        if (!skip_trivia()) return false;
        if (!at_end() && peek() == '}') {
            m_handler.end_object(m_pos++);
            return true;
        }
        // Each round starts where a key must stand, with whitespace and comments already skipped.
        while (true) {
            if (at_end()) return error(m_pos, "EOF while parsing an object");
            if (peek() != '"') return error(m_pos, "key must be a string");
            const std::size_t begin = m_pos;
            bool escaped = false;
            if (!string(escaped)) return false;
            // Sent before the colon is checked, so a handler can see a key whose value never
            // follows, as in {"a"}.
            m_handler.key(begin, m_pos, escaped);
            if (!skip_trivia()) return false;
            if (at_end()) return error(m_pos, "EOF while parsing an object");
            if (peek() != ':') return error(m_pos, "expected `:`");
            m_handler.colon(m_pos++);
            if (!skip_trivia() || !value(depth) || !skip_trivia()) return false;
            if (at_end()) return error(m_pos, "EOF while parsing an object");
            if (peek() == '}') {
                m_handler.end_object(m_pos++);
                return true;
            }
            if (peek() != ',') return error(m_pos, "expected `,` or `}`");
            m_handler.comma(m_pos++);
            if (!skip_trivia()) return false;
            // Looked for here because the next round would call the brace a bad key. Text that
            // ends after the comma falls through to the end check at the top of the loop.
            if (!at_end() && peek() == '}') {
                if (!m_syntax.trailing_commas) return error(m_pos, "trailing comma");
                m_handler.end_object(m_pos++);
                return true;
            }
        }
    }

    // RFC 8259, section 5: values separated by ",".
    bool array(std::size_t depth) {
        if (depth > max_json_depth) return error(m_pos, "recursion limit exceeded");
        m_handler.begin_array(m_pos++);
        if (!skip_trivia()) return false;
        if (!at_end() && peek() == ']') {
            m_handler.end_array(m_pos++);
            return true;
        }
        while (true) {
            // Unlike object, the loop has no end check of its own at the top: for "[1," value
            // reports the end of the text.
            if (!value(depth) || !skip_trivia()) return false;
            if (at_end()) return error(m_pos, "EOF while parsing an array");
            if (peek() == ']') {
                m_handler.end_array(m_pos++);
                return true;
            }
            if (peek() != ',') return error(m_pos, "expected `,` or `]`");
            m_handler.comma(m_pos++);
            if (!skip_trivia()) return false;
            if (!at_end() && peek() == ']') {
                if (!m_syntax.trailing_commas) return error(m_pos, "trailing comma");
                m_handler.end_array(m_pos++);
                return true;
            }
        }
    }

    bool literal(std::string_view word, Literal kind) {
        // Near the end of the text substr gives a shorter piece, so "tru" fails to match without
        // reading too far. Only the word is compared: in "truex" the "x" is left for the caller to
        // refuse.
        if (m_text.substr(m_pos, word.size()) != word) return error(m_pos, "invalid literal");
        m_handler.literal(m_pos, m_pos + word.size(), kind);
        m_pos += word.size();
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // A container or a string has memory of its own wherever it is kept; a
    // number, a boolean or null lives inside its parent.
    static bool takes_memory(char first) { return first == '{' || first == '[' || first == '"'; }

    void digits() {
        while (!at_end() && is_digit(peek())) ++m_pos;
    }

    // RFC 8259, section 6: [ minus ] int [ frac ] [ exp ], int without leading zeros.
    bool number() {
        const std::size_t begin = m_pos;
        if (peek() == '-') ++m_pos;
        // Errors in a number point at its first byte, not at the byte that broke it.
        if (at_end() || !is_digit(peek())) return error(begin, "invalid number");
        // A leading zero must stand alone: "0", "-0" and "0.5" pass, "01" does not.
        if (peek() == '0') {
            ++m_pos;
            if (!at_end() && is_digit(peek())) return error(begin, "invalid number");
        } else {
            digits();
        }
        // Tells how the number is written, not its value: "1e2" and "2.0" are both reported as no
        // integer.
        bool integer = true;
        if (!at_end() && peek() == '.') {
            ++m_pos;
            integer = false;
            if (at_end() || !is_digit(peek())) return error(begin, "invalid number");
            digits();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            integer = false;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
            if (at_end() || !is_digit(peek())) return error(begin, "invalid number");
            digits();
        }
        // The grammar sets no range of its own; the handler judges the complete token.
        if (!m_handler.number(begin, m_pos, integer)) return error(begin, "number out of range");
        return true;
    }

    // Marks the bytes a string can run over without a closer look: all from 0x20 up except the
    // quote and the backslash. Bytes of multi-byte characters are among them.
    static constexpr std::array<bool, 256> plain_string_bytes = [] {
        std::array<bool, 256> plain{};
        for (std::size_t byte = 0x20; byte < 256; ++byte) plain[byte] = true;
        plain['"'] = false;
        plain['\\'] = false;
        return plain;
    }();

    // The position after the bytes a string holds as they are, from `from` on:
    // sixteen at a time where the processor compares them at once.
    std::size_t plain_string_end(std::size_t from) const {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i last_control = _mm_set1_epi8(0x1F);
        for (; m_text.size() - from >= 16; from += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text.data() + from));
            const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                control);
            const unsigned stop_bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
            if (stop_bits != 0) return from + static_cast<std::size_t>(std::countr_zero(stop_bits));
        }
#endif
        return run_end(from, plain_string_bytes);
    }

    // RFC 8259, section 7: quotation-mark *char quotation-mark. The text is known
    // to be UTF-8 already; this checks escapes and unescaped control characters.
    bool string(bool& escaped) {
        ++m_pos;
        while (true) {
            m_pos = plain_string_end(m_pos);
            if (at_end()) return error(m_pos, "EOF while parsing a string");
            if (peek() == '"') {
                ++m_pos;
                return true;
            }
            if (peek() != '\\') {
                return error(m_pos,
                             "control character (\\u0000-\\u001F) found while parsing a string");
            }
            escaped = true;
            if (!escape()) return false;
        }
    }

    bool escape() {
        const std::size_t begin = m_pos++;
        if (at_end()) return error(m_pos, "EOF while parsing a string");
        const char c = m_text[m_pos++];
        if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) return true;
        if (c != 'u') return error(begin, "invalid escape");
        auto unit = hex4();
        if (!unit) return false;
        // A low surrogate may not come first, and a unit outside the surrogates is complete by
        // itself. A high one needs a second escape right behind it: D83D followed by DE00 passes,
        // D83D followed by 0041 is refused at the first backslash.
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return error(begin, "lone surrogate in \\u escape");
        if (*unit < 0xD800 || *unit > 0xDBFF) return true;
        if (m_text.substr(m_pos, 2) != "\\u") return error(begin, "lone surrogate in \\u escape");
        m_pos += 2;
        auto low = hex4();
        if (!low) return false;
        if (*low < 0xDC00 || *low > 0xDFFF) return error(begin, "lone surrogate in \\u escape");
        return true;
    }

    // Leaves the position behind the fourth digit, or on the byte that is no digit. Each digit
    // shifts the unit by four bits: "00E9" runs through 0, 0, 14 and 14 * 16 + 9 = 233.
    std::optional<unsigned> hex4() {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i, ++m_pos) {
            const int digit = at_end() ? -1 : hex_digit(peek());
            if (digit < 0) {
                // The false returned by error is dropped, as the empty optional already tells the
                // caller to stop.
                error(m_pos, at_end() ? "EOF while parsing a string" : "invalid \\u escape");
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return unit;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A view, not a copy: the text, like the handler, must outlive the Grammar.
    std::string_view m_text;
    Syntax m_syntax;
    Handler& m_handler;
    std::size_t m_max_values;
    std::size_t m_values = 0;
    std::size_t m_pos = 0;
    // Holds a reason only after a step has failed.
    SyntaxError m_error;
};

/// The content of a string token the grammar accepted, quotes excluded, with its
/// escapes resolved (surrogate pairs joined, written as UTF-8).
std::string decode_string(std::string_view inner);

/// The content of the string token at [begin, end) of `text`, quotes included, as a
/// handler receives it.
inline std::string string_token(std::string_view text, std::size_t begin, std::size_t end,
                                bool escaped) {
    const std::string_view inner = text.substr(begin + 1, end - begin - 2);
    return escaped ? decode_string(inner) : std::string(inner);
}

}  // namespace ferrolink::json_grammar
