#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace ferrolink::models {

/// The catalog file an import writes: the freshly built catalog (`built`), with
/// context sizes filled from Codex's own models cache where neither the build nor
/// the station knew one, and with the user's edits of the catalog already on disk
/// (`previous`, only when it is this system's own) carried over for every field the
/// station does not supply. Every entry must end with a context size. Printed as
/// `print_catalog` prints.
Result<std::string> merge_codex_catalog(Json built, std::optional<std::string_view> previous,
                                        std::optional<std::string_view> models_cache);

}  // namespace ferrolink::models
