/*
 * Takes the program's paths from a given home or else from the process environment, and sets
 * vscode_claude_dir on them in both cases.
 */
#include "desktop/desktop.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::desktop {

Result<paths::Paths> start_paths(const std::optional<std::filesystem::path>& home) {
    auto found = home ? Result<paths::Paths>(paths::Paths::for_home(*home))
                      : paths::Paths::discover(Environment::process());
    if (!found) return fail(found.error());
    found->vscode_claude_dir = vscode_config::claude_dir_override;
    return found;
}

}  // namespace ferrolink::desktop
