#pragma once

#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "desktop/desktop.h"

namespace ferrolink::cli {

/// The application's state and commands, as the window has them, with one answer
/// awaited at a time.
class Session {
  public:
    explicit Session(paths::Paths start_paths);

    /// Dispatches the command and waits for its answer.
    Result<Json> call(std::string_view command, const Json& args);

  private:
    desktop::AppState m_state;
    desktop::Dispatcher m_dispatcher;
};

}  // namespace ferrolink::cli
