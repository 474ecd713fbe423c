// Reading a station's model list: shared by the discovery and the Codex catalog.
#pragma once

#include <string_view>
#include <unordered_map>

#include "common/json.h"

namespace ferrolink::models::detail {

/// Whether any character is a C0 or C1 control.
bool has_control_character(std::string_view text);

/// The member an element of a model list names its model by: its "id", or its
/// "slug" when it has no "id" at all; nothing when the element is not an object
/// or has neither.
const Json* identifier_member(const Json& element);

/// The identifier an element of a model list names: its "id", or its "slug"
/// when it has no "id" at all; nothing when that member is not a string or the
/// element is not an object.
const std::string* element_identifier(const Json& element);

/// The first element of a model list for each trimmed identifier, built once so
/// that looking up many models does not rescan the list. The keys view into
/// `list`, which must outlive the index.
using ElementIndex = std::unordered_map<std::string_view, const Json*>;
ElementIndex index_by_identifier(const Json& list);

}  // namespace ferrolink::models::detail
