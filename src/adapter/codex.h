#pragma once

#include <vector>

#include "common/result.h"
#include "models/selection.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::adapter {

/// What an import into Codex writes, prepared against the files as they are now:
/// the model catalog (when the selection carries one) and then config.toml, which
/// gains the station's provider table with the API key, the default model and the
/// web-search mode, and loses the settings that would send requests elsewhere.
/// `paths` are the per-client paths; nothing is written here.
Result<std::vector<storage::Change>> codex_changes(const paths::Paths& paths,
                                                   const models::PreparedSelection& selection);

}  // namespace ferrolink::adapter
