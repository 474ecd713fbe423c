#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "paths/paths.h"

// The rest of what the desktop module offers: the one door every face goes through, its
// commands, the state they share and the bridge's line protocol.
#include "desktop/app_state.h"
#include "desktop/bridge.h"
#include "desktop/commands.h"
#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

/// How the window is asked to show the page.
struct WindowOptions {
    /// Test mode: the page's storage is kept in memory only.
    bool test_mode = false;
    /// The page comes from the development server on 127.0.0.1:1420.
    bool dev_server = false;
    /// The window lets a WebDriver session drive it.
    bool automation = false;
};

/// The window shell, handed in by the entry point so that the core never links it.
class Window {
  public:
    virtual ~Window() = default;
    /// Builds the window's settings and checks the embedded page. Start-up calls it
    /// on a thread of its own with an 8 MiB stack, before any window exists.
    virtual Result<void> build_context(const WindowOptions& options) = 0;
    /// Opens the window and runs its event loop on the calling (main) thread until
    /// the window closes. A failure is the reason the window could not start.
    virtual Result<void> run(Dispatcher& dispatcher) = 0;
};

/// What start-up serves, as the command line read it.
struct Start {
    /// The line protocol on standard input and output in place of the window.
    bool bridge = false;
    WindowOptions window;
    std::optional<std::filesystem::path> home;
};

/// Start-up, then the window or the bridge. Answers the exit status.
int run(const Start& start, Window& window);

/// The paths every command works with: those below `home` in test mode, else those of
/// the real home and environment; VS Code's override for Claude Code is installed.
Result<paths::Paths> start_paths(const std::optional<std::filesystem::path>& home);

}  // namespace ferrolink::desktop
