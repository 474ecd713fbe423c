// The value builder behind read_json: the shared grammar reports tokens, and
// objects collect their members with a hash index once they grow, so a wide
// object costs linear time and a repeated key is found without scanning.

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/json_grammar.h"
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

std::optional<Json> number_value(std::string_view spelling, bool integer) {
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
    if (std::from_chars(first, last, value).ec != std::errc{}) return std::nullopt;
    return Json(value);
}

using Member = std::pair<std::string, Json>;

// Open addressing over the hashes of an object's keys. A repeated key is rare,
// so nearly every probe is settled by the stored hash without reading a key.
class KeyIndex {
  public:
    void clear() {
        m_slots.clear();
        m_used = 0;
    }

    /// The position of `key` among `members`, after recording `next` as its
    /// position if it is new.
    std::optional<std::size_t> find_or_add(std::string_view key, const std::vector<Member>& members,
                                           std::size_t next) {
        if (4 * (m_used + 1) > 3 * m_slots.size()) grow();
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = m_slots[at];
            if (slot.position == empty) {
                slot = {hash, static_cast<std::uint32_t>(next)};
                ++m_used;
                return std::nullopt;
            }
            if (slot.hash == hash && members[slot.position].first == key) return slot.position;
        }
    }

  private:
    // Eight bytes a slot keep the table of a very wide object small; no text
    // under the size limits holds anywhere near 2^32 members.
    static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = empty;
    };

    std::size_t mask() const { return m_slots.size() - 1; }

    void grow() {
        std::vector<Slot> old = std::exchange(
            m_slots, std::vector<Slot>(std::max<std::size_t>(64, 2 * m_slots.size())));
        for (const Slot& slot : old) {
            if (slot.position == empty) continue;
            std::size_t at = slot.hash & mask();
            while (m_slots[at].position != empty) at = (at + 1) & mask();
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// Collects one object's members. Small objects find a repeated key by scanning;
// from `indexed_from` members on, the index keeps large objects linear.
struct ObjectFrame {
    static constexpr std::size_t indexed_from = 16;
    static constexpr std::size_t wide_from = 4096;

    /// Makes room at once for every member the rest of the text could hold (each
    /// takes at least 5 bytes: `"":0,`). Growing step by step would touch twice
    /// the memory, and touching fresh memory is what a wide object costs most;
    /// room never used is never touched.
    void reserve_for_rest(std::size_t bytes_left) {
        members.reserve(members.size() + bytes_left / 5 + 1);
    }

    std::vector<Member> members;
    KeyIndex index;
    std::string key;

    std::optional<std::size_t> position_of_key() {
        if (members.size() < indexed_from) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key) return i;
            }
            return std::nullopt;
        }
        if (members.size() == indexed_from) {
            for (std::size_t i = 0; i < members.size(); ++i)
                index.find_or_add(members[i].first, members, i);
        }
        return index.find_or_add(key, members, members.size());
    }

    /// False when the key is already a member, whose value is then replaced.
    bool add(Json value) {
        if (auto existing = position_of_key()) {
            members[*existing].second = std::move(value);
            return false;
        }
        members.emplace_back(std::move(key), std::move(value));
        return true;
    }

    Json take() {
        Json object(Json::value_t::object);
        // Reserved exactly, so that the vector never reallocates: a reallocation
        // would copy every member, since the keys of `ordered_json` are const.
        Members& target = object.get_ref<Json::object_t&>();
        target.reserve(members.size());
        for (auto& [name, value] : members) target.emplace_back(std::move(name), std::move(value));
        members.clear();
        index.clear();
        return object;
    }
};

// Builds a value from the grammar's tokens. Frames are kept between uses so that
// their buffers are reused across the thousands of small objects in a file.
class ValueBuilder {
  public:
    explicit ValueBuilder(std::string_view text) : m_text(text) {}

    void begin_object(std::size_t) { open(true); }
    void begin_array(std::size_t) { open(false); }
    void end_object(std::size_t) { close(m_objects[--m_object_depth].take()); }
    void end_array(std::size_t) {
        close(Json(std::move(m_arrays[--m_array_depth])));
        m_arrays[m_array_depth].clear();
    }
    void colon(std::size_t) {}
    void comma(std::size_t) {}

    void key(std::size_t begin, std::size_t end, bool escaped) {
        ObjectFrame& object = m_objects[m_object_depth - 1];
        if (object.members.size() == ObjectFrame::wide_from) {
            object.reserve_for_rest(m_text.size() - begin);
        }
        object.key = text_of(begin, end, escaped);
    }
    void string(std::size_t begin, std::size_t end, bool escaped) {
        add(Json(text_of(begin, end, escaped)));
    }
    bool number(std::size_t begin, std::size_t end, bool integer) {
        auto value = number_value(m_text.substr(begin, end - begin), integer);
        if (!value) return false;
        add(std::move(*value));
        return true;
    }
    void literal(std::size_t, std::size_t, Literal kind) {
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
    std::string text_of(std::size_t begin, std::size_t end, bool escaped) const {
        const std::string_view inner = m_text.substr(begin + 1, end - begin - 2);
        return escaped ? json_grammar::decode_string(inner) : std::string(inner);
    }

    void open(bool object) {
        m_open.push_back(object);
        if (object) {
            if (m_object_depth == m_objects.size()) m_objects.emplace_back();
            ++m_object_depth;
        } else {
            if (m_array_depth == m_arrays.size()) m_arrays.emplace_back();
            ++m_array_depth;
        }
    }

    void close(Json value) {
        m_open.pop_back();
        add(std::move(value));
    }

    void add(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (m_open.back()) {
            ObjectFrame& object = m_objects[m_object_depth - 1];
            if (!object.add(std::move(value))) note_repeated(object.key);
        } else {
            m_arrays[m_array_depth - 1].push_back(std::move(value));
        }
    }

    void note_repeated(const std::string& key) {
        if (!m_repeated_key) m_repeated_key = key;
        if (m_open.size() == 1) m_repeated_at_top = true;
    }

    std::string_view m_text;
    std::vector<bool> m_open;  // per open container: object or array
    std::vector<ObjectFrame> m_objects;
    std::size_t m_object_depth = 0;
    std::vector<Json::array_t> m_arrays;
    std::size_t m_array_depth = 0;
    Json m_root;
    std::optional<std::string> m_repeated_key;
    bool m_repeated_at_top = false;
};

}  // namespace

std::expected<JsonReading, JsonReadFailure> read_json(std::string_view text,
                                                      const JsonSyntax& syntax,
                                                      std::size_t max_values) {
    if (auto invalid = first_invalid_utf8(text)) {
        return std::unexpected(JsonReadFailure{*invalid, "invalid UTF-8"});
    }
    ValueBuilder builder(text);
    if (auto error = json_grammar::Grammar(text, syntax, builder, max_values).run()) {
        return std::unexpected(*error);
    }
    return builder.take_reading();
}

}  // namespace ferrolink
