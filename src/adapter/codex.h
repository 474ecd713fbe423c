#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "adapter/adapter.h"
#include "codex_config/codex_config.h"
#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::adapter {

/// What an import into Codex writes, prepared against the files as they are now:
/// the model catalog (when the selection carries one) and then config.toml, which
/// gains the station's provider table with the API key, the default model and the
/// web-search mode, and loses the settings that would send requests elsewhere.
/// `paths` are the per-client paths and `config` config.toml as the operation read
/// it; nothing is written here.
/// `catalog` is the Codex model catalog built for the selection, if any, given
/// rather than copied: a station's widest model makes a copy as costly as building it.
struct CodexChanges {
    std::vector<storage::Change> changes;
    /// Where config.toml's keys stand before and after, placed on the document edited.
    PlacedSecrets config_secrets;
};
Result<CodexChanges> codex_changes(const paths::Paths& paths,
                                   const models::PreparedSelection& selection,
                                   std::optional<Json> catalog, codex_config::Config config);

/// The key under which a Codex provider table carries its API key.
inline constexpr std::string_view bearer_token_key = "experimental_bearer_token";

/// Where config.toml text holds API keys: every provider table's bearer token, and
/// one left at the top level by an older setup. Nothing when the text is not TOML.
std::optional<std::vector<TextRange>> codex_config_secrets(std::string_view text);

}  // namespace ferrolink::adapter
