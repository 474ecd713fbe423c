// The hash index behind the JSON reader and the object builder: an ordered
// object finds a key by scanning its members, which makes one lookup per member
// of a wide object quadratic.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrolink::detail {

/// Open addressing over the hashes of an object's keys, each slot holding the
/// position of its member. A repeated key is rare, so nearly every probe is
/// settled by the stored hash without reading a key. `Members` is any vector of
/// pairs whose `first` is the key.
class KeyIndex {
  public:
    void clear() {
        m_slots.clear();
        m_used = 0;
    }

    /// Makes room for `keys` keys at once, sparing the tables a step-by-step
    /// growth would fill and drop.
    void reserve(std::size_t keys) {
        std::size_t slots = std::max<std::size_t>(64, m_slots.size());
        while (4 * keys > 3 * slots) slots *= 2;
        if (slots > m_slots.size()) resize(slots);
    }

    /// The position of `key` among `members`, after recording `next` as its
    /// position if it is new.
    template <class Members>
    std::optional<std::size_t> find_or_add(std::string_view key, const Members& members,
                                           std::size_t next) {
        if (4 * (m_used + 1) > 3 * m_slots.size()) {
            resize(std::max<std::size_t>(64, 2 * m_slots.size()));
        }
        const std::uint32_t hash = hash_of(key);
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

    /// The position of `key` among `members`, if it is there.
    template <class Members>
    std::optional<std::size_t> find(std::string_view key, const Members& members) const {
        if (m_slots.empty()) return std::nullopt;
        const std::uint32_t hash = hash_of(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = m_slots[at];
            if (slot.position == empty) return std::nullopt;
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

    static std::uint32_t hash_of(std::string_view key) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
    }

    std::size_t mask() const { return m_slots.size() - 1; }

    void resize(std::size_t slots) {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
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

}  // namespace ferrolink::detail
