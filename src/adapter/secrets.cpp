#include "adapter/adapter.h"
#include "claude_config/claude_config.h"
#include "codex_config/codex_config.h"
#include "desktop_config/desktop_config.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::adapter {

using paths::FileKind;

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
            return codex_config::secret_ranges(text);
        case FileKind::CodexAuth:
            return codex_config::auth_secret_ranges(text);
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
