#pragma once

#include <string>

#include "cli/options.h"
#include "cli/output.h"
#include "cli/session.h"

// `ferrolink switch`: several clients moved to one station in one step, each keeping
// its models where the station offers them.
namespace ferrolink::cli {

/// Runs `switch`: plans every client, shows every diff, asks once, imports each.
int run_switch(Session& session, Output& output, const Options& options, const std::string& key);

}  // namespace ferrolink::cli
