#pragma once

#include <string>

#include "desktop/desktop.h"

namespace ferrolink::window {

/// The GTK window with the page in a WebKit view: the only code that knows GTK and
/// WebKit. Handed to desktop::run by the entry point.
class Shell final : public desktop::Window {
  public:
    Result<void> build_context(const desktop::WindowOptions& options) override;
    Result<void> run(desktop::Dispatcher& dispatcher) override;

  private:
    desktop::WindowOptions m_options;
    /// Where the page is loaded from; only its own origin may be navigated to.
    std::string m_origin;
};

}  // namespace ferrolink::window
