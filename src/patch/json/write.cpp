#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "patch/json/json.h"

namespace ferrolink::patch::json {

namespace {

// Indexed by unsigned byte. Bytes from 0x80 up stay false, which is what leaves non-ASCII text
// literal.
constexpr std::array<bool, 256> needs_escape = [] {
    std::array<bool, 256> escape{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) escape[byte] = true;
    escape['"'] = true;
    escape['\\'] = true;
    return escape;
}();

void append_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            constexpr std::string_view hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
}

template <class Number>
void append_number(std::string& out, Number number) {
    // The longest spellings fit: 20 characters for the lowest 64-bit integer, 24 for a double such
    // as -2.2250738585072014e-308.
    std::array<char, 32> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
    const std::string_view spelling(buffer.data(), end);
    out += spelling;
    // A double must read back as a double: 1000.0, never 1000.
    if (std::is_floating_point_v<Number> &&
        spelling.find_first_of(".e") == std::string_view::npos) {
        // Not needed after a spelling like 1e+300, whose exponent already makes it read back as a
        // double.
        out += ".0";
    }
}

class Writer {
  public:
    Writer(const Layout& layout, std::string& out) : m_layout(layout), m_out(out) {}

    Result<void> write(const Json& value) {
        if (!value_at(value, 0)) return fail(m_error);
        return {};
    }
    Result<void> write_string(std::string_view text) {
        if (!string(text)) return fail(m_error);
        return {};
    }

  private:
    // `depth` is the level of the line the value begins on; a container puts its members at depth
    // + 1 and its closing bracket back at `depth`.
    bool value_at(const Json& value, std::size_t depth) {
        switch (value.type()) {
            case Json::value_t::null:
                m_out += "null";
                return true;
            case Json::value_t::boolean:
                m_out += value.get<bool>() ? "true" : "false";
                return true;
            case Json::value_t::number_integer:
                append_number(m_out, value.get<std::int64_t>());
                return true;
            // Kept apart from the signed case: read as signed, 18446744073709551615 would come out
            // as -1.
            case Json::value_t::number_unsigned:
                append_number(m_out, value.get<std::uint64_t>());
                return true;
            case Json::value_t::number_float:
                return real(value.get<double>());
            case Json::value_t::string:
                return string(value.get_ref<const std::string&>());
            case Json::value_t::array:
                return array(value.get_ref<const Json::array_t&>(), depth);
            case Json::value_t::object:
                return object(value.get_ref<const Json::object_t&>(), depth);
            default:
                return failed("a binary or discarded value has no JSON text");
        }
    }

    bool failed(std::string message) {
        m_error = std::move(message);
        return false;
    }

    bool real(double number) {
        if (!std::isfinite(number)) return failed("JSON has no text for an infinite or NaN number");
        append_number(m_out, number);
        return true;
    }

    bool string(std::string_view text) {
        m_out += '"';
        // Start of the stretch not yet copied. Plain bytes go out a run at a time: for `a"b`, the
        // `a` is appended when the quotation mark is met, then the escape, and the `b` after the
        // loop.
        std::size_t run = 0;
        bool non_ascii = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            non_ascii |= byte >= 0x80;
            if (!needs_escape[byte]) continue;
            m_out.append(text.substr(run, i - run));
            append_escape(m_out, byte);
            run = i + 1;
        }
        m_out.append(text.substr(run));
        m_out += '"';
        // Pure ASCII is valid UTF-8 by definition, so the full check runs only when a high byte
        // was seen.
        if (non_ascii && first_invalid_utf8(text)) return failed("a string is not UTF-8 text");
        return true;
    }

    void separate(bool first, std::size_t depth) {
        if (!first) m_out += ',';
        if (m_layout.one_line) {
            if (!first) m_out += m_layout.gap;
            return;
        }
        line_start(depth);
    }

    void line_start(std::size_t depth) {
        // With a base indent of four spaces, a unit of two and depth 2, the line starts with eight
        // spaces.
        m_out += m_layout.newline;
        m_out += m_layout.base_indent;
        for (std::size_t level = 0; level < depth; ++level) m_out += m_layout.indent;
    }

    void close(char bracket, std::size_t depth) {
        if (!m_layout.one_line) line_start(depth);
        m_out += bracket;
    }

    bool array(const Json::array_t& elements, std::size_t depth) {
        m_out += '[';
        if (elements.empty()) {
            m_out += ']';
            return true;
        }
        for (std::size_t i = 0; i < elements.size(); ++i) {
            separate(i == 0, depth + 1);
            if (!value_at(elements[i], depth + 1)) return false;
        }
        close(']', depth);
        return true;
    }

    bool object(const Json::object_t& members, std::size_t depth) {
        m_out += '{';
        if (members.empty()) {
            m_out += '}';
            return true;
        }
        bool first = true;
        for (const auto& [key, value] : members) {
            separate(first, depth + 1);
            first = false;
            if (!string(key)) return false;
            m_out += m_layout.colon;
            if (!value_at(value, depth + 1)) return false;
        }
        close('}', depth);
        return true;
    }

    const Layout& m_layout;
    std::string& m_out;
    std::string m_error;
};

bool same_integer(const Json& left, const Json& right) {
    const bool left_signed = left.is_number_integer() && !left.is_number_unsigned();
    const bool right_signed = right.is_number_integer() && !right.is_number_unsigned();
    if (left_signed == right_signed) return left == right;
    const Json& signed_one = left_signed ? left : right;
    const Json& unsigned_one = left_signed ? right : left;
    const auto value = signed_one.get<std::int64_t>();
    // A negative value is ruled out before the cast, which would turn -1 into 18446744073709551615
    // and make the two look equal.
    return value >= 0 && static_cast<std::uint64_t>(value) == unsigned_one.get<std::uint64_t>();
}

bool same_members(const Json::object_t& left, const Json& right) {
    // With equal counts and unique keys, finding each left member on the right leaves no room for
    // an extra one there.
    if (left.size() != right.size()) return false;
    for (const auto& [key, value] : left) {
        auto found = right.find(key);
        if (found == right.end() || !same_value(value, *found)) return false;
    }
    return true;
}

bool same_elements(const Json::array_t& left, const Json::array_t& right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same_value(left[i], right[i])) return false;
    }
    return true;
}

}  // namespace

Result<void> write(const Json& value, const Layout& layout, std::string& out) {
    return Writer(layout, out).write(value);
}

Result<void> write_string(std::string_view text, std::string& out) {
    return Writer({}, out).write_string(text);
}

bool same_value(const Json& left, const Json& right) {
    // Comes before the type test, which would call a signed 1 and an unsigned 1 different.
    if (left.is_number_integer() && right.is_number_integer()) return same_integer(left, right);
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        // Containers are walked here rather than compared with ==, so that nested numbers follow
        // the same rule: the library's own == holds 1 and 1.0 equal.
        case Json::value_t::array:
            return same_elements(left.get_ref<const Json::array_t&>(),
                                 right.get_ref<const Json::array_t&>());
        case Json::value_t::object:
            return same_members(left.get_ref<const Json::object_t&>(), right);
        default:
            return left == right;
    }
}

}  // namespace ferrolink::patch::json
