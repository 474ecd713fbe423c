#pragma once

// What Claude Code (in the terminal and in VS Code) must see after an import: the
// model standing in for each role, the environment variables that route it to the
// station, which variables belong to the provider setup, and the patch of its
// user settings file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_locate.h"
#include "common/result.h"
#include "models/models.h"
#include "patch/json_patch/json_patch.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::claude_config {

/// Ordered by name, byte by byte, which is the order every consumer walks them in.
using RoleModels = std::map<std::string, std::string>;
using EnvironmentMap = std::map<std::string, std::string>;

/// The model for each of "fable", "haiku", "opus", "sonnet" and "subagent": the
/// user's choice, else the one selected model of that family, else the default.
/// The sub-agent is never matched: without a choice its model is the empty text.
RoleModels role_models(const models::PreparedSelection& selection);

/// Every variable Claude Code must see after an import. Provider variables that
/// the import does not use are present with the empty text, so that a value
/// inherited from the user's shell cannot take effect.
EnvironmentMap environment(const models::PreparedSelection& selection, bool tool_search);

/// The variables of other providers that `environment` always writes empty (the
/// switches to cloud providers, and other credentials, headers and models), in its order.
std::vector<std::string> blanked_variables();

/// Whether the variable belongs to Claude Code's routing and credentials, which an
/// import takes over.
bool is_provider_variable(std::string_view name);

/// Whether the variable holds a credential: the one an import fills with the key, or
/// one it blanks because it would send another.
bool holds_credential(std::string_view name);

/// Where Claude Code's settings.json text holds credentials: "apiKey" and the
/// credential variables of "env", whatever their values.
std::optional<std::vector<TextRange>> settings_secrets(std::string_view text);

/// Claude Code's settings.json as one operation reads it: the preview judges this
/// value and the import patches these very bytes, so both see the same file.
struct Settings {
    std::filesystem::path file;
    /// The file's bytes; none when it does not exist.
    std::optional<std::string> contents;
    /// The document: an object, whose "env" is an object when present.
    Json value;
};

/// Reads settings.json under `paths.claude_dir` (the client's paths). Text that is not
/// JSON, or a document or "env" that is not an object, is refused with its message.
Result<Settings> read_settings(const paths::Paths& paths);

/// The import's change of Claude Code's settings.json, made from `settings` as read.
Result<storage::Change> settings_change(const Settings& settings,
                                        const models::PreparedSelection& selection,
                                        bool tool_search);

}  // namespace ferrolink::claude_config
