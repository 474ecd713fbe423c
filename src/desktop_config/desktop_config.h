#pragma once

// The Claude desktop app's gateway setup: one profile in its configuration library
// that points the app at the station, the library index that applies it, and the
// two configuration files switched to the gateway deployment mode.

#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::desktop_config {

/// Whether the app accepts the id: a Claude sonnet, opus, haiku or fable model
/// (ASCII case ignored, an "anthropic/" prefix allowed), without a "[...]" suffix.
/// An import of any other is refused with `unsupported_model_message`.
bool supported_model_id(std::string_view id);
inline constexpr std::string_view unsupported_model_message =
    "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* "
    "模型 ID。请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。";

/// The import's four changes, in this order: the profile, the library index, the
/// gateway data directory's configuration and the app's own configuration.
Result<std::vector<storage::Change>> changes(const paths::Paths& paths,
                                             const models::PreparedSelection& selection,
                                             bool tool_search);

/// Where the text of the app's file of `kind` holds the gateway's key: in the profile,
/// and in the "enterpriseConfig" of an older setup in the two configuration files.
/// Nothing when the text is not JSON.
std::optional<std::vector<TextRange>> secret_ranges(paths::FileKind kind, std::string_view text);

}  // namespace ferrolink::desktop_config
