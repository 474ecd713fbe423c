#pragma once

#include "desktop/dispatcher.h"

namespace ferrolink::cli {

/// `preview_changes`, the one command the command line adds to the window's: takes the
/// `input` of import_config and answers {"files": [{"kind", "path", "exists", "changed",
/// "diff"}]}, a unified diff per file the import would write, with the key masked.
/// The changes are those `adapter::prepare` gives the import; nothing is written.
desktop::Command preview_changes_command();

}  // namespace ferrolink::cli
