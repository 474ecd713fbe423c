#pragma once

// VS Code's user settings file, as far as Claude Code inside VS Code reads it:
// the environment variables VS Code hands to Claude Code and its sign-in prompt.
// The file is JSON with comments, edited on a syntax tree so that every byte
// outside the two settings the import owns stays as it was.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::vscode_config {

/// The whole user settings document (`paths.vscode_settings`) as a JSON object;
/// an absent or blank file reads as {}.
Result<Json> read(const paths::Paths& paths);

/// The CLAUDE_CONFIG_DIR that VS Code gives Claude Code through
/// "claudeCode.environmentVariables": nothing when it names none (or the empty
/// text), or a message when the settings cannot be used. Installed as
/// `Paths::vscode_claude_dir`, so it is read afresh for every operation.
Result<std::optional<std::filesystem::path>> claude_dir_override(const paths::Paths& paths);

/// The import's change of the user settings: Claude Code's environment in
/// "claudeCode.environmentVariables", after the user's own variables, and
/// "claudeCode.disableLoginPrompt" set to true.
Result<storage::Change> change(const paths::Paths& paths,
                               const models::PreparedSelection& selection, bool tool_search);

/// Where the user settings text holds credentials: the "value" of every entry of
/// "claudeCode.environmentVariables" whose "name" is a credential variable of Claude
/// Code. Nothing when the text is not JSON with comments.
std::optional<std::vector<TextRange>> secret_ranges(std::string_view text);

}  // namespace ferrolink::vscode_config
