#include "patch/toml/nodes.h"

#include <algorithm>

namespace ferrolink::patch::toml::detail {

namespace {
// Below this many keys a linear scan is faster than hashing.
constexpr std::size_t index_threshold = 16;
}  // namespace

void TableNode::index_if_large() const {
    if (children.size() < index_threshold || m_index.size() == children.size()) return;
    m_index.clear();
    for (std::uint32_t i = 0; i < children.size(); ++i) m_index.emplace(children[i].name, i);
}

const Child* TableNode::find(std::string_view key) const {
    if (children.size() < index_threshold) {
        auto match = std::ranges::find(children, key, &Child::name);
        return match == children.end() ? nullptr : &*match;
    }
    index_if_large();
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &children[found->second];
}

Child* TableNode::find(std::string_view key) {
    return const_cast<Child*>(static_cast<const TableNode*>(this)->find(key));
}

Child& TableNode::append(std::string_view key, Item item) {
    children.push_back(Child{key, std::move(item)});
    if (!m_index.empty()) m_index.emplace(key, static_cast<std::uint32_t>(children.size() - 1));
    return children.back();
}

void TableNode::erase(std::string_view key) {
    std::erase_if(children, [&](const Child& child) { return child.name == key; });
    m_index.clear();
}

void TableNode::move_last_to(std::size_t index) {
    std::rotate(children.begin() + static_cast<std::ptrdiff_t>(index), children.end() - 1, children.end());
    m_index.clear();
}

}  // namespace ferrolink::patch::toml::detail
