#include "cli/session.h"

#include <future>

namespace ferrolink::cli {

// One worker is enough: the command line never has two commands in flight.
Session::Session(paths::Paths start_paths)
    : m_state(std::move(start_paths)), m_dispatcher(m_state, 1) {
    desktop::register_commands(m_dispatcher);
}

Result<Json> Session::call(std::string_view command, const Json& args) {
    std::promise<Result<Json>> answer;
    auto answered = answer.get_future();
    m_dispatcher.dispatch(command, args,
                          [&answer](Result<Json> result) { answer.set_value(std::move(result)); });
    return answered.get();
}

}  // namespace ferrolink::cli
