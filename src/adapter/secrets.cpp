#include "adapter/adapter.h"
#include "adapter/codex.h"
#include "claude_config/claude_config.h"
#include "desktop_config/desktop_config.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::adapter {

namespace {

using paths::FileKind;

// Codex's own sign-in file, which an older setup backed up: its API key and tokens.
std::optional<std::vector<TextRange>> codex_auth_secrets(std::string_view text) {
    const std::vector<JsonPath> paths{{"OPENAI_API_KEY"}, {"tokens"}};
    return claude_config::locate_settings_values(text, paths);
}

}  // namespace

std::optional<std::vector<TextRange>> secret_ranges(FileKind kind, std::string_view text) {
    switch (kind) {
        case FileKind::ClaudeSettings:
            return claude_config::settings_secrets(text);
        case FileKind::ClaudeVscode:
            return vscode_config::secret_ranges(text);
        case FileKind::ClaudeDesktopConfig:
        case FileKind::ClaudeThreepConfig:
        case FileKind::ClaudeDesktopProfile:
            return desktop_config::secret_ranges(kind, text);
        case FileKind::CodexConfig:
            return codex_config_secrets(text);
        case FileKind::CodexAuth:
            return codex_auth_secrets(text);
        case FileKind::ClaudeDesktopMeta:
        case FileKind::CodexCatalog:
            return std::vector<TextRange>{};
    }
    return std::nullopt;
}

std::optional<ChangeSecrets> change_secrets(FileKind kind, std::string_view before,
                                            std::string_view after) {
    auto before_secrets = secret_ranges(kind, before);
    if (!before_secrets) return std::nullopt;
    auto after_secrets = secret_ranges(kind, after);
    if (!after_secrets) return std::nullopt;
    return ChangeSecrets{.before = std::move(*before_secrets), .after = std::move(*after_secrets)};
}

std::optional<ChangeSecrets> change_secrets(const PreparedImport& prepared,
                                            const storage::Change& change) {
    for (const PlacedSecrets& placed : prepared.placed_secrets) {
        if (placed.kind == change.kind) return placed.secrets;
    }
    const std::string_view before = change.before ? std::string_view(*change.before) : "";
    return change_secrets(change.kind, before, change.after);
}

}  // namespace ferrolink::adapter
