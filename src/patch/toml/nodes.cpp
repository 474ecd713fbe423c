#include "patch/toml/nodes.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace ferrolink::patch::toml::detail {

namespace {
// Below this many keys a linear scan is faster than hashing.
constexpr std::size_t index_threshold = 16;
constexpr std::size_t arena_block = 64 * 1024;

std::size_t key_hash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}
}  // namespace

void* Arena::allocate_slow(std::size_t size, std::size_t alignment) {
    // A large request gets a block of its own, so that the current one is not cut short.
    if (size > arena_block / 4) return m_resource.allocate(size, alignment);
    void* block = m_resource.allocate(arena_block, alignof(std::max_align_t));
    m_next = reinterpret_cast<std::uintptr_t>(block);
    m_end = m_next + arena_block;
    return allocate(size, alignment);
}

// `child->next` is not reset, so it must be null on entry.
void ChildList::push_back(Child* child) {
    (m_last != nullptr ? m_last->next : m_first) = child;
    m_last = child;
    ++m_size;
}

bool ChildList::unlink(std::string_view key) {
    Child* before = nullptr;
    for (Child* child = m_first; child != nullptr; before = child, child = child->next) {
        if (child->name != key) continue;
        (before != nullptr ? before->next : m_first) = child->next;
        // Removing the only child sets this to null, which push_back() reads as an empty list.
        if (m_last == child) m_last = before;
        --m_size;
        return true;
    }
    return false;
}

void ChildList::move_last_to(std::size_t index) {
    // Also covers an empty list and an index past the end, and ensures that `at` below is never
    // the moved child.
    if (index + 1 >= m_size) return;
    Child* moved = m_last;
    Child* before = nullptr;
    Child* at = m_first;
    for (std::size_t i = 0; i < index; ++i) {
        before = at;
        at = at->next;
    }
    // With no back links, the new tail is found by walking. For a b c d and index 1, `at` is b and
    // the new tail is c, giving a d b c.
    Child* new_last = at;
    while (new_last->next != moved) new_last = new_last->next;
    new_last->next = nullptr;
    m_last = new_last;
    moved->next = at;
    (before != nullptr ? before->next : m_first) = moved;
}

void TableNode::index_if_large() const {
    if (!m_slots.empty()) return;
    m_slots.assign(std::bit_ceil(children.size() * 2), Slot{});
    for (const Child& child : children) index_child(child, key_hash(child.name));
}

void TableNode::index_child(const Child& child, std::size_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot].child != nullptr) slot = (slot + 1) & mask;
    m_slots[slot] = {&child, hash};
}

const Child* TableNode::find(std::string_view key) const {
    if (children.size() < index_threshold) {
        // Most keys of a table differ in length or in their first byte: told apart
        // without a call to compare them.
        for (const Child& child : children) {
            if (child.name.size() == key.size() && (key.empty() || child.name[0] == key[0]) &&
                child.name == key)
                return &child;
        }
        return nullptr;
    }
    index_if_large();
    const std::size_t mask = m_slots.size() - 1;
    const std::size_t hash = key_hash(key);
    for (std::size_t slot = hash & mask; m_slots[slot].child != nullptr; slot = (slot + 1) & mask) {
        const Slot& entry = m_slots[slot];
        if (entry.hash == hash && entry.child->name == key) return entry.child;
    }
    return nullptr;
}

Child* TableNode::find(std::string_view key) {
    return const_cast<Child*>(static_cast<const TableNode*>(this)->find(key));
}

Child& TableNode::append(Arena& arena, std::string_view key, const Item& item) {
    Child* child = arena.make<Child>(key, item);
    children.push_back(child);
    if (m_slots.empty()) return *child;
    if (children.size() * 2 > m_slots.size()) {
        std::pmr::vector<Slot> old(std::move(m_slots));
        m_slots =
            std::pmr::vector<Slot>(std::bit_ceil(children.size() * 2), Slot{}, old.get_allocator());
        for (const Slot& entry : old) {
            if (entry.child != nullptr) index_child(*entry.child, entry.hash);
        }
    }
    index_child(*child, key_hash(key));
    return *child;
}

void TableNode::erase(std::string_view key) {
    // Emptying a single slot could cut the probe chain of another key, so the whole index goes.
    if (children.unlink(key)) m_slots.clear();
}

void TableNode::move_last_to(std::size_t index) {
    // The index holds child pointers and not positions, so reordering leaves it valid.
    children.move_last_to(index);
}

Entry compose_entry(TextStore& store, const EntryParts& parts, std::uint32_t order) {
    std::string text;
    text.reserve(parts.prefix.size() + parts.key.size() + parts.separator.size() +
                 parts.value.size() + parts.suffix.size());
    for (auto part : {parts.prefix, parts.key, parts.separator, parts.value, parts.suffix})
        text += part;
    // The entry must point at the kept string, since moving a short string changes its address.
    const std::string_view kept = store.keep(std::move(text));
    // Parts " ", "a", " = ", "1" and "" give offsets 1, 2, 5 and 6, with the end at 6.
    const std::size_t key_at = parts.prefix.size();
    const std::size_t separator_at = key_at + parts.key.size();
    const std::size_t value_at = separator_at + parts.separator.size();
    const std::size_t suffix_at = value_at + parts.value.size();
    return entry_over(kept.data(), key_at, separator_at, value_at, suffix_at, kept.size(), order);
}

}  // namespace ferrolink::patch::toml::detail
