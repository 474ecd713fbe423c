#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "desktop/app_state.h"
#include "desktop/worker_pool.h"

namespace ferrolink::desktop {

/// Where a command's body runs.
enum class Runs {
    /// To completion on the dispatching thread (the window's main thread).
    OnCaller,
    /// On a worker thread; the answer is delivered from there.
    OnWorker,
};

struct Command {
    std::string_view name;
    Runs runs;
    /// Decodes its arguments strictly and does the work.
    std::function<Result<Json>(AppState&, const Json& args)> body;
    /// The answer when the body ends with an unexpected fault.
    std::string_view fault_message = "操作意外中断，请重试。";
};

/// Every answer is a result or one message; it is delivered exactly once.
using Reply = std::function<void(Result<Json>)>;

/// The one place that knows the commands: the window and the bridge only pass
/// names, arguments and answers through it.
class Dispatcher {
  public:
    explicit Dispatcher(AppState& state, std::size_t workers = 4);

    void add(Command command);
    void dispatch(std::string_view name, const Json& args, Reply reply);
    /// Returns once every answer of a worker command has been delivered.
    void wait_idle();

  private:
    const Command* find(std::string_view name) const;

    AppState& m_state;
    std::vector<Command> m_commands;
    WorkerPool m_workers;
};

/// Registers every command of the application.
void register_commands(Dispatcher& dispatcher);

}  // namespace ferrolink::desktop
