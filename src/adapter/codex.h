#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
Result<std::vector<storage::Change>> codex_changes(const paths::Paths& paths,
                                                   const models::PreparedSelection& selection,
                                                   std::optional<Json> catalog,
                                                   codex_config::Config config);

/// Why an import into Codex would refuse each of `models` of the discovery (in their
/// order) were it ticked, by the catalog checks the import makes with the files under
/// `paths` (the per-client paths) and config.toml as read; nothing for a model it
/// takes. Empty when the files fail every model alike, which the preview says.
std::vector<std::optional<std::string>> codex_model_refusals(
    const paths::Paths& paths, const codex_config::Config& config,
    const models::Discovered& discovered, const std::vector<std::string>& models);

/// The key under which a Codex provider table carries its API key.
inline constexpr std::string_view bearer_token_key = "experimental_bearer_token";

/// Where config.toml text holds API keys: every provider table's bearer token, and
/// one left at the top level by an older setup. Nothing when the text is not TOML.
std::optional<std::vector<TextRange>> codex_config_secrets(std::string_view text);

}  // namespace ferrolink::adapter
