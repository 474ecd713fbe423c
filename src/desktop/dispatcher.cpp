/*
 * Looks a command up by name and runs it either on the calling thread or on the worker pool,
 * handing the outcome to the reply. Both routes go through run_guarded, so an exception in a body
 * reaches the caller as an ordinary error.
 */
#include "desktop/dispatcher.h"

#include <exception>

namespace ferrolink::desktop {

namespace {

// The command boundary: an unexpected fault becomes the command's own message
// (state it held was marked failed on the way out).
Result<Json> run_guarded(const Command& command, AppState& state, const Json& args) {
    try {
        return command.body(state, args);
    } catch (...) {
        return fail(std::string(command.fault_message));
    }
}

}  // namespace

Dispatcher::Dispatcher(AppState& state, std::size_t workers) : m_state(state), m_workers(workers) {}

// Queued tasks keep pointers into m_commands, and growing the vector can move its elements, so
// commands must be added before dispatching starts.
void Dispatcher::add(Command command) {
    m_commands.push_back(std::move(command));
}

const Command* Dispatcher::find(std::string_view name) const {
    for (const auto& command : m_commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

void Dispatcher::dispatch(std::string_view name, const Json& args, Reply reply) {
    const Command* command = find(name);
    if (command == nullptr) {
        reply(fail("未知命令 " + std::string(name)));
        return;
    }
    if (command->runs == Runs::OnCaller) {
        reply(run_guarded(*command, m_state, args));
        return;
    }
    // `args` and the reply are copied or moved into the task because dispatch returns before the
    // worker runs it.
    m_workers.submit([this, command, args, reply = std::move(reply)] {
        reply(run_guarded(*command, m_state, args));
    });
}

void Dispatcher::wait_idle() {
    m_workers.wait_idle();
}

}  // namespace ferrolink::desktop
