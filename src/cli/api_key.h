#pragma once

#include <string>

#include "cli/options.h"
#include "common/environment.h"
#include "common/result.h"

namespace ferrolink::cli {

/// The variable the key may come from.
inline constexpr const char* key_variable = api_key_variable;

/// Takes the key out of the environment (take_environment_variable); answers it if it
/// was set.
std::string take_key_from_environment();

/// The key, from standard input with --key-stdin, else from the environment (as taken
/// by take_key_from_environment), else asked for without echo on a terminal; a terminal
/// on standard input is always asked without echo. A failure is a usage error saying
/// where the key can come from.
Result<std::string> obtain_key(const Options& options, std::string from_environment);

}  // namespace ferrolink::cli
