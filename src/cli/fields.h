#pragma once

#include <string>
#include <string_view>

#include "common/json.h"

// Reading the commands' answers without trusting their shape: a member that is missing
// or of another type reads as null or the empty text, never as a fault.
namespace ferrolink::cli {

/// The member, or null when there is none: const access to a missing member must not happen.
inline const Json& field(const Json& object, std::string_view key) {
    static const Json none;
    if (!object.is_object()) return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

/// A string as it came, for looking it up; never shown as it is.
inline std::string raw_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : "";
}

}  // namespace ferrolink::cli
