#pragma once

// Codex's config.toml as one operation reads it: the parsed document, and what the
// preview and the import both ask of it (the web-search mode to write, whether a
// custom profile is active, whether provider tables sit under the names Codex
// keeps for its built-in providers).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "patch/toml/toml.h"
#include "paths/paths.h"
#include "setup_options/setup_options.h"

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

}  // namespace ferrolink::codex_config
