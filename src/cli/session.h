#pragma once

#include <optional>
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
    /// The same, but Ctrl-C meanwhile cancels the command (with `cancel`, dispatched
    /// beside it) and answers nothing once the command has given up.
    std::optional<Result<Json>> call_interruptible(std::string_view command, const Json& args,
                                                   std::string_view cancel);

  private:
    desktop::AppState m_state;
    desktop::Dispatcher m_dispatcher;
};

}  // namespace ferrolink::cli
