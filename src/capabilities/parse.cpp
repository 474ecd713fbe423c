// The capability document is checked while it is read, token by token, and only the
// verdicts on the models kept are built: a station may name some 200,000 models in
// its 2 MiB, and building a value of them all cost more than the rest of a
// discovery. The outcome is the one a reading into a value would give: of a key
// repeated inside one object, the last value counts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "capabilities/capabilities.h"
#include "common/charconv.h"
#include "common/json_grammar.h"
#include "common/utf8.h"

namespace ferrolink::capabilities {

namespace {

constexpr std::string_view document_object = "quorvale.connect_capabilities";

using json_grammar::Literal;

// A member read with its last value: absent (the default), or present and
// well-formed or not.
template <class T>
struct LastValue {
    bool present = false;
    std::optional<T> value;

    void set(std::optional<T> next) {
        present = true;
        value = std::move(next);
    }
    bool malformed() const { return present && !value; }
    T or_default() const { return value.value_or(T{}); }
};

// What the value after a key (or the document itself) stands for.
enum class Slot {
    Document,
    Header,
    Version,
    Models,
    Entry,
    Messages,
    ToolSearch,
    Status,
    Reason,
    Ignored,
};

// The containers open around the reader, by what they hold.
enum class Frame { Document, Models, Entry, Capability, Ignored };

class DocumentReader {
  public:
    DocumentReader(std::string_view text, const std::unordered_set<std::string_view>* kept)
        : m_text(text), m_kept(kept) {}

    void begin_object(std::size_t) {
        const Slot slot = take_slot();
        switch (slot) {
            case Slot::Document:
                m_is_object = true;
                return m_frames.push_back(Frame::Document);
            case Slot::Models:
                start_models(true);
                return m_frames.push_back(Frame::Models);
            case Slot::Entry:
                m_messages = {};
                m_tool_search = {};
                return m_frames.push_back(Frame::Entry);
            case Slot::Messages:
            case Slot::ToolSearch:
                m_capability_slot = slot;
                m_status = {};
                m_reason = {};
                return m_frames.push_back(Frame::Capability);
            default:
                wrong_kind(slot);
                return m_frames.push_back(Frame::Ignored);
        }
    }
    void end_object(std::size_t) {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        if (frame == Frame::Capability) finish_capability();
        if (frame == Frame::Entry) finish_entry();
    }
    void begin_array(std::size_t) {
        wrong_kind(take_slot());
        m_frames.push_back(Frame::Ignored);
    }
    void end_array(std::size_t) { m_frames.pop_back(); }
    void colon(std::size_t) {}
    void comma(std::size_t) {}

    void key(std::size_t begin, std::size_t end, bool escaped) {
        const std::string_view name = text_of(begin, end, escaped, m_key);
        switch (m_frames.back()) {
            case Frame::Document:
                m_slot = name == "object"           ? Slot::Header
                         : name == "schema_version" ? Slot::Version
                         : name == "models"         ? Slot::Models
                                                    : Slot::Ignored;
                return;
            case Frame::Models:
                // The entry's id outlives the keys read inside the entry.
                m_entry_id = escaped ? std::string_view(m_entry_key = m_key) : name;
                m_slot = Slot::Entry;
                return;
            case Frame::Entry:
                m_slot = name == "messages"             ? Slot::Messages
                         : name == "claude_tool_search" ? Slot::ToolSearch
                                                        : Slot::Ignored;
                return;
            case Frame::Capability:
                m_slot = name == "status"   ? Slot::Status
                         : name == "reason" ? Slot::Reason
                                            : Slot::Ignored;
                return;
            case Frame::Ignored:
                m_slot = Slot::Ignored;
                return;
        }
    }

    void string(std::size_t begin, std::size_t end, bool escaped) {
        const Slot slot = take_slot();
        if (slot == Slot::Header) {
            m_header = text_of(begin, end, escaped, m_value) == document_object;
        } else if (slot == Slot::Status) {
            m_status.set(state_from_wire(text_of(begin, end, escaped, m_value)));
        } else if (slot == Slot::Reason) {
            m_reason.set(std::string(text_of(begin, end, escaped, m_value)));
        } else {
            wrong_kind(slot);
        }
    }
    // Valid exactly when a reading into a value would take the number.
    bool number(std::size_t begin, std::size_t end, bool) {
        double ignored = 0;
        const char* first = m_text.data() + begin;
        if (from_chars_double(first, m_text.data() + end, ignored).ec != std::errc{}) return false;
        const Slot slot = take_slot();
        if (slot == Slot::Version) {
            // An unsigned or signed integer equal to 1 is spelt so, and only so.
            m_version = m_text.substr(begin, end - begin) == "1";
        } else {
            wrong_kind(slot);
        }
        return true;
    }
    void literal(std::size_t, std::size_t, Literal) { wrong_kind(take_slot()); }

    std::optional<RouteCapabilities> result() && {
        if (!m_is_object || !m_header || !m_version) return std::nullopt;
        if (!m_models_are_object || !m_malformed_entries.empty()) return std::nullopt;
        return std::move(m_result);
    }

  private:
    // The slot of the value starting now: the document's, the one its key named,
    // or none for an array's element.
    Slot take_slot() {
        if (m_frames.empty()) return Slot::Document;
        if (m_frames.back() == Frame::Ignored) return Slot::Ignored;
        return std::exchange(m_slot, Slot::Ignored);
    }

    std::string_view text_of(std::size_t begin, std::size_t end, bool escaped,
                             std::string& buffer) const {
        const std::string_view inner = m_text.substr(begin + 1, end - begin - 2);
        if (!escaped) return inner;
        buffer = json_grammar::decode_string(inner);
        return buffer;
    }

    // A later "models" replaces an earlier one whole, as its last value.
    void start_models(bool object) {
        m_models_are_object = object;
        m_result.models.clear();
        m_malformed_entries.clear();
    }

    // A value of the wrong kind for its slot: not an object, or not a string for the
    // header and the verdict texts, or not a number for the version.
    void wrong_kind(Slot slot) {
        switch (slot) {
            case Slot::Document:
                m_is_object = false;
                return;
            case Slot::Header:
                m_header = false;
                return;
            case Slot::Version:
                m_version = false;
                return;
            case Slot::Models:
                return start_models(false);
            case Slot::Entry:
                return finish_entry(false);
            case Slot::Messages:
                return m_messages.set(std::nullopt);
            case Slot::ToolSearch:
                return m_tool_search.set(std::nullopt);
            case Slot::Status:
                return m_status.set(std::nullopt);
            case Slot::Reason:
                return m_reason.set(std::nullopt);
            case Slot::Ignored:
                return;
        }
    }

    void finish_capability() {
        std::optional<Capability> capability;
        if (!m_status.malformed() && !m_reason.malformed()) {
            capability = Capability{m_status.value.value_or(State::Unknown), m_reason.or_default()};
        }
        (m_capability_slot == Slot::Messages ? m_messages : m_tool_search).set(capability);
    }

    // Only the last value of a repeated id counts: a malformed one is forgiven by a
    // well-formed one after it, and the other way round.
    void finish_entry(bool is_object = true) {
        const bool well_formed = is_object && !m_messages.malformed() && !m_tool_search.malformed();
        if (!well_formed) {
            m_malformed_entries.emplace(m_entry_id);
            return;
        }
        if (!m_malformed_entries.empty()) m_malformed_entries.erase(std::string(m_entry_id));
        if (m_kept == nullptr || m_kept->contains(m_entry_id)) {
            m_result.models.insert_or_assign(
                std::string(m_entry_id),
                ModelCapabilities{m_messages.or_default(), m_tool_search.or_default()});
        }
    }

    std::string_view m_text;
    const std::unordered_set<std::string_view>* m_kept;
    std::vector<Frame> m_frames;
    Slot m_slot = Slot::Ignored;
    std::string m_key, m_value, m_entry_key;
    std::string_view m_entry_id;

    bool m_is_object = false;
    bool m_header = false;
    bool m_version = false;
    bool m_models_are_object = true;  // absent "models": no verdicts
    LastValue<Capability> m_messages, m_tool_search;
    Slot m_capability_slot = Slot::Messages;
    LastValue<State> m_status;
    LastValue<std::string> m_reason;
    std::unordered_set<std::string> m_malformed_entries;
    RouteCapabilities m_result;
};

std::optional<RouteCapabilities> parse_keeping(std::string_view text,
                                               const std::unordered_set<std::string_view>* kept) {
    if (first_invalid_utf8(text)) return std::nullopt;
    DocumentReader reader(text, kept);
    if (json_grammar::Grammar(text, outside_json_syntax, reader).run()) return std::nullopt;
    return std::move(reader).result();
}

}  // namespace

std::optional<RouteCapabilities> parse(std::string_view text) {
    return parse_keeping(text, nullptr);
}

std::optional<RouteCapabilities> parse(std::string_view text,
                                       const std::vector<std::string>& offered) {
    const std::unordered_set<std::string_view> kept(offered.begin(), offered.end());
    return parse_keeping(text, &kept);
}

}  // namespace ferrolink::capabilities
