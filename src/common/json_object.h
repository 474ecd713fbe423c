// Objects whose width comes from outside. `Json` keeps its members in order and
// finds a key by scanning them, so setting or finding one member per member of
// a station's object costs time quadratic in its width; these keep it linear.
#pragma once

#include <string_view>

#include "common/json.h"
#include "common/key_index.h"

namespace ferrolink {

/// Appends a member that the caller knows is new, moving the members into a
/// larger buffer when it is full: the vector of `Json` would copy them, whole
/// values included, since its keys are const.
Json& append_member(Json& object, std::string_view key, Json value);

/// An object built member by member in linear time: a key already present is
/// found through a hash index, and its value replaced where it stands, as
/// `object[key] = value` would.
class JsonObjectBuilder {
  public:
    JsonObjectBuilder() = default;
    /// Starts from the members of `object`, which must be an object.
    explicit JsonObjectBuilder(Json object);

    /// The member `key`, appended as null when missing. The reference holds
    /// until the next member is appended.
    Json& operator[](std::string_view key);
    const Json* find(std::string_view key) const;
    std::size_t size() const;
    /// Makes room for `members` members in all, touching the memory once.
    void reserve(std::size_t members);

    Json take() &&;

  private:
    Json m_object = Json::object();
    detail::KeyIndex m_index;
};

}  // namespace ferrolink
