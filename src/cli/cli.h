#pragma once

#include <span>
#include <string_view>

namespace ferrolink::cli {

/// Whether the command line (rather than the window or the bridge) answers `args`:
/// they name a command, ask for the program's help or version, or are wrong.
bool handles(std::span<const std::string_view> args);

/// Answers the command line: a command for a shell without a window, the program's
/// own --help and --version, or wrong usage. Answers the exit status: 0 success,
/// 1 a refused or failed operation, 2 wrong usage. Whether `run` or the window and
/// the bridge answer a command line is `handles`.
int run(int argc, char** argv);

}  // namespace ferrolink::cli
