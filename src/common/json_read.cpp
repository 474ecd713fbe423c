// The value builder behind read_json: the shared grammar reports tokens, and
// objects collect their members with a hash index once they grow, so a wide
// object costs linear time and a repeated key is found without scanning.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "common/charconv.h"
#include "common/json_grammar.h"
#include "common/json_object.h"
#include "common/key_index.h"
#include "common/utf8.h"

namespace ferrolink {

namespace json_grammar {

namespace {

unsigned hex4_at(std::string_view text) {
    unsigned unit = 0;
    for (char c : text.substr(0, 4)) {
        const unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        unit = unit * 16 + digit;
    }
    return unit;
}

char simple_escape(char c) {
    switch (c) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;  // '"', '\\' and '/' stand for themselves
    }
}

}  // namespace

std::string decode_string(std::string_view inner) {
    std::string out;
    out.reserve(inner.size());
    std::size_t at = 0;
    while (at < inner.size()) {
        const std::size_t backslash = std::min(inner.find('\\', at), inner.size());
        out.append(inner.substr(at, backslash - at));
        if (backslash == inner.size()) break;
        const char kind = inner[backslash + 1];
        at = backslash + 2;
        if (kind != 'u') {
            out += simple_escape(kind);
            continue;
        }
        char32_t code_point = hex4_at(inner.substr(at));
        at += 4;
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            const unsigned low = hex4_at(inner.substr(at + 2));
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
        }
        append_utf8(out, code_point);
    }
    return out;
}

}  // namespace json_grammar

namespace {

using json_grammar::Literal;
using Members = Json::object_t::Container;

// A valid number beyond the double range, as the nearest double: infinity of its sign
// when its first significant digit lies left of the decimal point (a double's range
// reaches past 1e-308 both ways, so only a huge one gets here), else zero of its sign.
// A station's catalog may hold one among its models; it is no reason to refuse it.
double saturated(std::string_view spelling) {
    const bool negative = spelling.starts_with('-');
    if (negative) spelling.remove_prefix(1);
    const std::size_t exponent_at = spelling.find_first_of("eE");
    const std::string_view digits = spelling.substr(0, exponent_at);
    long long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view text = spelling.substr(exponent_at + 1);
        const bool below = text.starts_with('-');
        if (below || text.starts_with('+')) text.remove_prefix(1);
        for (char digit : text) exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);
        if (below) exponent = -exponent;
    }
    // The grammar allows no leading zero but "0", so a whole part other than "0" starts
    // with a significant digit.
    const std::size_t point = std::min(digits.find('.'), digits.size());
    long long magnitude = 0;  // the power of ten of the first significant digit
    if (digits.substr(0, point) != "0") {
        magnitude = static_cast<long long>(point) - 1 + exponent;
    } else {
        const std::size_t first = digits.find_first_not_of('0', point + 1);
        magnitude = exponent - static_cast<long long>(first - point);
    }
    const double bound = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -bound : bound;
}

std::optional<Json> number_value(std::string_view spelling, bool integer, bool huge_numbers) {
    const char* first = spelling.data();
    const char* last = first + spelling.size();
    if (integer && spelling != "-0") {
        if (spelling.front() == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return Json(value);
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return Json(value);
        }
    }
    // Fractions, exponents, "-0" (whose sign only a double keeps) and integers too
    // large for 64 bits.
    double value = 0;
    const std::errc parsed = from_chars_double(first, last, value).ec;
    if (parsed == std::errc::result_out_of_range && huge_numbers) return Json(saturated(spelling));
    if (parsed != std::errc{}) return std::nullopt;
    return Json(value);
}

// A staged member's key is a view of its text, or of its decoded form where it
// has escapes: each key is copied once, into the object that keeps it.
using Member = std::pair<std::string_view, Json>;

// Room each frame's staging vector starts with, sparing the first steps of its
// growth: most objects and arrays of a settings file or a catalog fit.
constexpr std::size_t staged_from_start = 16;

/// A `Container` holding the staged elements in a buffer of its own, with room
/// for `more`, leaving the staging vector empty for the next container. The
/// buffer is reserved once, so that it never reallocates: a reallocation of
/// an object would copy every member, since the keys of `ordered_json` are const.
template <class Container, class Staged>
Json moved_into(Staged& staged, std::size_t more = 0) {
    Json container(Container{});
    Container& target = container.get_ref<Container&>();
    target.reserve(staged.size() + more);
    for (auto& element : staged) target.emplace_back(std::move(element));
    staged.clear();
    return container;
}

// Collects one object's members. Small objects find a repeated key by scanning;
// from `indexed_from` members on, the index keeps large objects linear.
struct ObjectFrame {
    static constexpr std::size_t indexed_from = 16;
    static constexpr std::size_t wide_from = 4096;

    ObjectFrame() { members.reserve(staged_from_start); }

    /// From here on the members go straight into the object, which makes room at
    /// once for every member the rest of the text could hold (each takes at least
    /// 5 bytes: `"":0,`). Staging them, or growing step by step, would touch their
    /// memory twice, and touching fresh memory is what a wide object costs most;
    /// room never used is never touched.
    void go_wide(std::size_t bytes_left) {
        wide = moved_into<Json::object_t>(members, bytes_left / 5 + 1);
    }
    bool is_wide() const { return !wide.is_null(); }

    std::vector<Member> members;  // staged until the object is wide
    Json wide;                    // the object itself once it is
    detail::KeyIndex index;
    std::string_view key;

    template <class Container>
    std::optional<std::size_t> position_of_key(const Container& container) {
        if (container.size() < indexed_from) {
            // Most keys differ from the others in length or first byte already.
            for (std::size_t i = 0; i < container.size(); ++i) {
                const std::string_view other = container[i].first;
                if (other.size() == key.size() && (key.empty() || other[0] == key[0]) &&
                    other == key)
                    return i;
            }
            return std::nullopt;
        }
        if (container.size() == indexed_from) {
            for (std::size_t i = 0; i < container.size(); ++i)
                index.find_or_add(container[i].first, container, i);
        }
        return index.find_or_add(key, container, container.size());
    }

    /// False when the key is already a member, whose value is then replaced.
    bool add(Json&& value) {
        if (is_wide()) {
            Members& target = wide.get_ref<Json::object_t&>();
            if (auto existing = position_of_key(target)) {
                target[*existing].second = std::move(value);
                return false;
            }
            append_member(wide, key, std::move(value));
            return true;
        }
        if (auto existing = position_of_key(members)) {
            members[*existing].second = std::move(value);
            return false;
        }
        members.emplace_back(key, std::move(value));
        return true;
    }

    Json take() {
        index.clear();
        if (is_wide()) return std::exchange(wide, Json());
        return moved_into<Json::object_t>(members);
    }
};

// Collects one array's elements, staged like an object's members: the array
// then gets one buffer of its exact size, where growing it element by element
// would allocate and move it again at every doubling.
struct ArrayFrame {
    ArrayFrame() { elements.reserve(staged_from_start); }

    /// As for a wide object, the array makes room at once for every element the
    /// rest of the text could hold (each takes at least 2 bytes: `0,`), or `room`
    /// when fewer are kept.
    void go_wide(std::size_t room) { wide = moved_into<Json::array_t>(elements, room); }
    bool is_wide() const { return !wide.is_null(); }
    std::size_t size() const {
        return is_wide() ? wide.get_ref<const Json::array_t&>().size() : elements.size();
    }

    void add(Json&& value) {
        if (is_wide()) {
            wide.get_ref<Json::array_t&>().push_back(std::move(value));
        } else {
            elements.push_back(std::move(value));
        }
    }

    Json take() {
        if (is_wide()) return std::exchange(wide, Json());
        return moved_into<Json::array_t>(elements);
    }

    std::vector<Json> elements;  // staged until the array is wide
    Json wide;                   // the array itself once it is
};

// Builds a value from the grammar's tokens. Frames are kept between uses so that
// their buffers are reused across the thousands of small objects in a file.
class ValueBuilder {
  public:
    ValueBuilder(std::string_view text, std::size_t kept_list_elements, bool huge_numbers)
        : m_text(text), m_kept_list_elements(kept_list_elements), m_huge_numbers(huge_numbers) {}

    void begin_object(std::size_t) { open(true); }
    void begin_array(std::size_t) { open(false); }
    void end_object(std::size_t) {
        if (m_dropping > 0) {
            --m_dropping;
            return;
        }
        close(m_objects[--m_object_depth].take());
    }
    void end_array(std::size_t) {
        if (m_dropping > 0) {
            --m_dropping;
            return;
        }
        close(m_arrays[--m_array_depth].take());
    }
    void colon(std::size_t) {}
    void comma(std::size_t at) {
        if (m_dropping > 0 || m_open.back()) return;
        ArrayFrame& array = m_arrays[m_array_depth - 1];
        if (!array.is_wide() && array.size() == ObjectFrame::wide_from) {
            std::size_t room = (m_text.size() - at) / 2 + 1;
            if (in_list()) room = std::min(room, m_kept_list_elements - array.size());
            array.go_wide(room);
        }
    }

    void key(std::size_t begin, std::size_t end, bool escaped) {
        if (m_dropping > 0) return;
        ObjectFrame& object = m_objects[m_object_depth - 1];
        if (!object.is_wide() && object.members.size() == ObjectFrame::wide_from) {
            object.go_wide(m_text.size() - begin);
        }
        const std::string_view inner = inner_of(begin, end);
        // A deque, whose elements stay where they are as it grows, so that the
        // views of the keys before stay valid.
        object.key =
            escaped ? m_decoded_keys.emplace_back(json_grammar::decode_string(inner)) : inner;
    }
    void string(std::size_t begin, std::size_t end, bool escaped) {
        if (dropped()) return;
        const std::string_view inner = inner_of(begin, end);
        add(escaped ? Json(json_grammar::decode_string(inner)) : Json(inner));
    }
    bool number(std::size_t begin, std::size_t end, bool integer) {
        auto value = number_value(m_text.substr(begin, end - begin), integer, m_huge_numbers);
        if (!value) return false;
        if (!dropped()) add(std::move(*value));
        return true;
    }
    void literal(std::size_t, std::size_t, Literal kind) {
        if (dropped()) return;
        if (kind == Literal::Null) {
            add(Json(nullptr));
        } else {
            add(Json(kind == Literal::True));
        }
    }

    JsonReading take_reading() {
        return {std::move(m_root), std::move(m_repeated_key), m_repeated_at_top};
    }

  private:
    // The content of the string token at [begin, end), quotes excluded.
    std::string_view inner_of(std::size_t begin, std::size_t end) const {
        return m_text.substr(begin + 1, end - begin - 2);
    }

    // Inside an array that is a member of the outermost object.
    bool in_list() const { return m_open.size() == 2 && m_open[0] != 0 && m_open[1] == 0; }

    // Whether the value that starts here is dropped: it lies inside a dropped
    // element, or it is an element of a list past the kept ones.
    bool dropped() const {
        return m_dropping > 0 ||
               (in_list() && m_arrays[m_array_depth - 1].size() >= m_kept_list_elements);
    }

    void open(bool object) {
        if (dropped()) {
            ++m_dropping;
            return;
        }
        m_open.push_back(object ? 1 : 0);
        if (object) {
            if (m_object_depth == m_objects.size()) m_objects.emplace_back();
            ++m_object_depth;
        } else {
            if (m_array_depth == m_arrays.size()) m_arrays.emplace_back();
            ++m_array_depth;
        }
    }

    void close(Json&& value) {
        m_open.pop_back();
        add(std::move(value));
    }

    // Values are passed on, never copied: each copy would be one more destruction.
    void add(Json&& value) {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (m_open.back()) {
            ObjectFrame& object = m_objects[m_object_depth - 1];
            if (!object.add(std::move(value))) note_repeated(object.key);
        } else {
            m_arrays[m_array_depth - 1].add(std::move(value));
        }
    }

    void note_repeated(std::string_view key) {
        if (!m_repeated_key) m_repeated_key = std::string(key);
        if (m_open.size() == 1) m_repeated_at_top = true;
    }

    std::string_view m_text;
    std::size_t m_kept_list_elements;
    bool m_huge_numbers;
    std::size_t m_dropping = 0;  // containers open inside a dropped element
    // Per open container: whether it is an object. Bytes, not std::vector<bool>, which
    // would cost a bit extraction at every value.
    std::vector<std::uint8_t> m_open;
    std::vector<ObjectFrame> m_objects;
    std::size_t m_object_depth = 0;
    std::vector<ArrayFrame> m_arrays;
    std::size_t m_array_depth = 0;
    Json m_root;
    std::deque<std::string> m_decoded_keys;
    std::optional<std::string> m_repeated_key;
    bool m_repeated_at_top = false;
};

}  // namespace

std::expected<JsonReading, JsonReadFailure> read_json(std::string_view text,
                                                      const JsonSyntax& syntax,
                                                      const JsonReadBounds& bounds) {
    if (auto invalid = first_invalid_utf8(text)) {
        return std::unexpected(JsonReadFailure{*invalid, "invalid UTF-8"});
    }
    ValueBuilder builder(text, bounds.kept_list_elements, syntax.huge_numbers);
    if (auto error = json_grammar::Grammar(text, syntax, builder, bounds.max_values).run()) {
        return std::unexpected(*error);
    }
    return builder.take_reading();
}

}  // namespace ferrolink
