#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "common/json.h"

namespace ferrolink::cli {

/// The lines the command line adds under a system message written for the window:
/// the command to run where the message says what to click, and the models a
/// message about the selection leaves unnamed, taken from the options given. Empty
/// for any other message. `discovery` is the answer of discover_models, or null.
std::vector<std::string> hints_for(std::string_view message, const Options& options,
                                   const Json& discovery);

/// `ferrolink` followed by `words`, with the --home the command line was given.
std::string command_to_run(std::string_view words, const Options& options);

/// What a command that wrote nothing adds when the discovery kept the key in the
/// keyring (--remember-key): that it stays there, and how to forget it.
std::vector<std::string> kept_key_lines(const Options& options, const Json& discovery);

}  // namespace ferrolink::cli
