#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/output.h"
#include "cli/session.h"
#include "common/json.h"

// The keys kept in the system keyring, from the command line: `ferrolink keys list`,
// `ferrolink keys forget --station URL`, and what a discovery says of a key
// --remember-key asked to keep. Only roots and masked keys are ever printed.
namespace ferrolink::cli {

/// The action of `keys` and its options: list takes none, forget needs --station.
Result<void> check_keys_options(const Options& options);

/// Runs `keys list` or `keys forget`.
int run_keys(Session& session, Output& output, const Options& options);

/// Says whether a key --remember-key asked to keep was kept, when the discovery says.
void report_remembered_key(Output& output, const Json& discovery);

}  // namespace ferrolink::cli
