#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "paths/paths.h"

namespace ferrolink::desktop {

/// The whole process: start-up, then the window or the bridge. Answers the exit status.
int run(int argc, char** argv);

/// The paths every command works with: those below `home` in test mode, else those of
/// the real home and environment; VS Code's override for Claude Code is installed.
Result<paths::Paths> start_paths(const std::optional<std::filesystem::path>& home);

}  // namespace ferrolink::desktop
