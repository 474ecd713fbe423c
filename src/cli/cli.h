#pragma once

#include <functional>

#include "desktop/desktop.h"

namespace ferrolink::cli {

/// Either executable's start: reads the command line once, and takes the API key out of
/// the environment before anything else runs. Answers a command, the program's own
/// --help and --version, or wrong usage itself, for a shell without a window, and hands
/// the window or the bridge to `open`. Answers the exit status: 0 success, 1 a refused
/// or failed operation, 2 wrong usage; that of `open` for the window and the bridge.
int launch(int argc, char** argv, const std::function<int(const desktop::Start&)>& open);

}  // namespace ferrolink::cli
