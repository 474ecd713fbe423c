#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "adapter/adapter.h"
#include "common/json.h"
#include "paths/paths.h"

namespace ferrolink::desktop {

/// One file as the review of an import or a restore shows it, from what it holds `now`
/// to what it will hold `then` (nothing: absent). `home` is shown as "~" and names the
/// diff's sides as git does. Secrets on both sides are masked at their places,
/// `secrets`; without them (a side whose secrets cannot be placed) the diff is left
/// out, with the reason.
/// {"kind","path","displayPath","exists","deleted","changed","added","removed","diff","error"}
Json file_change(const std::filesystem::path& home, paths::FileKind kind,
                 const std::filesystem::path& file, const std::optional<std::string>& now,
                 const std::optional<std::string>& then,
                 const std::optional<adapter::ChangeSecrets>& secrets);

}  // namespace ferrolink::desktop
