#pragma once

// Codex's config.toml as one operation reads it: the parsed document, what the
// preview and the import both ask of it (the web-search mode to write, whether a
// custom profile is active, whether provider tables sit under the names Codex
// keeps for its built-in providers), the import's changes and where Codex's files
// hold keys.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
#include "patch/toml/toml.h"
#include "paths/paths.h"
#include "setup_options/setup_options.h"
#include "storage/storage.h"

namespace ferrolink::codex_config {

/// config.toml as read once at the start of an operation. The import edits this
/// very document, so what the preview checked is what gets written.
struct Config {
    std::filesystem::path file;
    /// The file's bytes; none when it does not exist.
    std::optional<std::string> contents;
    patch::toml::Document document;
};

/// Reads and parses config.toml in the per-client `paths`' Codex directory. An
/// unreadable file gives the read's message, invalid TOML the parse error's text.
Result<Config> read(const paths::Paths& paths);

/// Provider names Codex keeps for its built-in providers; a table of the user's
/// under one of them is not honoured as written.
inline constexpr std::array<std::string_view, 3> reserved_provider_names = {"openai", "ollama",
                                                                            "lmstudio"};

/// Whether `model_providers` holds an entry under a reserved name.
bool has_reserved_provider(const patch::toml::Document& config);

/// When config.toml selects a custom profile (a top-level `profile` naming one),
/// whose settings would take precedence over what an import writes at the top
/// level: the message refusing the import. A blank name or another type selects none.
std::optional<std::string> profile_refusal(const patch::toml::Document& config);

/// The names of the profile files in the Codex directory (`<name>.config.toml`, which
/// `codex --profile <name>` layers over config.toml) that choose their own provider,
/// model or catalog, or a provider's address: started with one of them, Codex does not
/// use what an import writes. Sorted; files that cannot be read or parsed are left out.
std::vector<std::string> overriding_profile_files(const paths::Paths& paths);

/// The text to write as Codex's `web_search`: "disabled", "cached" or "live". Under
/// Preserve, a valid value already in `config` is kept and an absent one gives
/// "disabled"; any other existing value is refused, since the user's intent cannot
/// be guessed from it.
Result<std::string> web_search_value(const setup_options::SetupOptions& options,
                                     const patch::toml::Document& config);

/// What an import into Codex writes, prepared against the files as they are now:
/// the model catalog (when the selection carries one) and then config.toml, which
/// gains the station's provider table with the API key, the default model and the
/// web-search mode, and loses the settings that would send requests elsewhere.
struct Changes {
    std::vector<storage::Change> changes;
    /// Where config.toml's keys stand before and after, placed on the document edited;
    /// nothing when a key of either side could not be placed.
    std::optional<ChangeSecrets> config_secrets;
};

/// The changes for `selection` made from `config` as the operation read it, under the
/// per-client `paths`; nothing is written here. `catalog` is the Codex model catalog
/// built for the selection, if any, given rather than copied: a station's widest model
/// makes a copy as costly as building it.
Result<Changes> changes(const paths::Paths& paths, const models::PreparedSelection& selection,
                        std::optional<Json> catalog, Config config);

/// Why an import into Codex would refuse each of `models` of the discovery (in their
/// order) were it ticked, by the catalog checks the import makes with the files under
/// `paths` (the per-client paths) and config.toml as read; nothing for a model it
/// takes. Empty when the files fail every model alike, which the preview says.
std::vector<std::optional<std::string>> model_refusals(const paths::Paths& paths,
                                                       const Config& config,
                                                       const models::Discovered& discovered,
                                                       const std::vector<std::string>& models);

/// The key under which a Codex provider table carries its API key.
inline constexpr std::string_view bearer_token_key = "experimental_bearer_token";

/// Where config.toml text holds API keys: every provider table's bearer token, and
/// one left at the top level by an older setup. Nothing when the text is not TOML.
std::optional<std::vector<TextRange>> secret_ranges(std::string_view text);

/// Where the text of Codex's own sign-in file, which an older setup backed up, holds
/// its API key and tokens. Nothing when it is not JSON.
std::optional<std::vector<TextRange>> auth_secret_ranges(std::string_view text);

}  // namespace ferrolink::codex_config
