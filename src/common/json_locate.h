#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/text_range.h"

namespace ferrolink {

/// A place in a JSON document: member names and array indexes (in decimal) from the root.
using JsonPath = std::vector<std::string>;

/// Where the values at or below each of `paths` are written in `text`, in text order: a
/// string's characters between its quotes, any other scalar's token. Every member of a
/// repeated key counts. With `syntax.leading_bom`, any number of byte-order marks may open
/// the text; with `syntax.empty_document`, a blank text holds nothing. Nothing when `text`
/// is not one JSON text of `syntax`.
std::optional<std::vector<TextRange>> locate_json_values(std::string_view text,
                                                         const JsonSyntax& syntax,
                                                         std::span<const JsonPath> paths);

}  // namespace ferrolink
