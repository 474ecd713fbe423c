#pragma once

#include <string_view>

namespace ferrolink::cli {

/// Whether `word` (the first argument) names one of the command-line commands:
/// status, models, diff, import, restore.
bool is_command(std::string_view word);

/// The command named by argv[1], for a shell without a window. Answers the exit
/// status: 0 success, 1 a refused or failed operation, 2 wrong usage.
int run(int argc, char** argv);

}  // namespace ferrolink::cli
