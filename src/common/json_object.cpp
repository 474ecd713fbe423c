/*
 * Appends to and looks up members of JSON objects through their underlying vector. The builder
 * pairs that vector with a hash index that stores positions, not pointers, so its entries stay
 * right when the members move to a larger buffer. Both must change together: a new key is indexed
 * at the position the next append will fill.
 */
#include "common/json_object.h"

#include <algorithm>
#include <utility>

namespace ferrolink {

namespace {

using Members = Json::object_t::Container;

Members& members_of(Json& object) {
    return object.get_ref<Json::object_t&>();
}
const Members& members_of(const Json& object) {
    return object.get_ref<const Json::object_t&>();
}

// Moves the members into a buffer of `capacity`: the vector itself would copy them,
// values included, since the keys of `Json` are const.
void regrow(Members& members, std::size_t capacity) {
    Members grown;
    grown.reserve(capacity);
    for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
}

}  // namespace

Json& append_member(Json& object, std::string_view key, Json value) {
    Members& members = members_of(object);
    if (members.size() == members.capacity()) {
        // Growing before the append keeps the vector from reallocating by itself. Capacity goes 0,
        // 4, 8, 16, so the moves stay linear overall.
        regrow(members, std::max<std::size_t>(4, members.size() * 2));
    }
    return members.emplace_back(std::string(key), std::move(value)).second;
}

JsonObjectBuilder::JsonObjectBuilder(Json object) : m_object(std::move(object)) {
    const Members& members = members_of(m_object);
    // If a key occurs twice, the index keeps its first position.
    for (std::size_t i = 0; i < members.size(); ++i)
        m_index.find_or_add(members[i].first, members, i);
}

Json& JsonObjectBuilder::operator[](std::string_view key) {
    Members& members = members_of(m_object);
    if (auto existing = m_index.find_or_add(key, members, members.size())) {
        return members[*existing].second;
    }
    return append_member(m_object, key, Json());
}

const Json* JsonObjectBuilder::find(std::string_view key) const {
    const Members& members = members_of(m_object);
    auto position = m_index.find(key, members);
    return position ? &members[*position].second : nullptr;
}

std::size_t JsonObjectBuilder::size() const {
    return members_of(m_object).size();
}

void JsonObjectBuilder::reserve(std::size_t members) {
    Members& existing = members_of(m_object);
    // A smaller request leaves the buffer alone, so references to members stay valid.
    if (members > existing.capacity()) regrow(existing, members);
    m_index.reserve(members);
}

Json JsonObjectBuilder::take() && {
    // Old positions would point into members that are gone; with both parts emptied the builder
    // can start another object.
    m_index.clear();
    return std::exchange(m_object, Json::object());
}

}  // namespace ferrolink
