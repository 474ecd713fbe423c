#pragma once

// VS Code's user settings file, as far as Claude Code inside VS Code reads it:
// the environment variables VS Code hands to Claude Code and its sign-in prompt.
// The file is JSON with comments, edited on a syntax tree so that every byte
// outside the two settings the import owns stays as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
#include "patch/jsonc/jsonc.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::vscode_config {

/// VS Code's user settings as one operation reads them: the client's paths, the
/// preview and the import all judge this one reading, and the import edits its tree.
struct Settings {
    std::filesystem::path file;
    /// The file's bytes; none when it does not exist.
    std::optional<std::string> contents;
    /// The byte-order marks before the document, put back before the edited text.
    std::string marks;
    patch::jsonc::Document tree;
    /// The document as VS Code reads it: an object ({} for an absent or blank file).
    Json value;
};

/// Reads the user settings at `paths.vscode_settings`; text that is not JSON with
/// comments, or a document that is not an object, is refused with its message.
Result<Settings> read(const paths::Paths& paths);

/// The CLAUDE_CONFIG_DIR that VS Code gives Claude Code through
/// "claudeCode.environmentVariables": nothing when it names none (or the empty
/// text), or a message when the settings cannot be used.
Result<std::optional<std::filesystem::path>> claude_dir_in(const Settings& settings);

/// `claude_dir_in` the settings read from the file, as `Paths::vscode_claude_dir` is installed, so
/// that an operation that reads no other VS Code setting reads it afresh.
Result<std::optional<std::filesystem::path>> claude_dir_override(const paths::Paths& paths);

/// The import's change of the user settings as read: Claude Code's environment in
/// "claudeCode.environmentVariables", after the user's own variables, and
/// "claudeCode.disableLoginPrompt" set to true. The tree is edited, hence taken.
Result<storage::Change> change(Settings settings, const models::PreparedSelection& selection,
                               bool tool_search);

/// Where the user settings text holds credentials: the "value" of every entry of
/// "claudeCode.environmentVariables" whose "name" is a credential variable of Claude
/// Code. Nothing when the text is not JSON with comments.
std::optional<std::vector<TextRange>> secret_ranges(std::string_view text);

}  // namespace ferrolink::vscode_config
