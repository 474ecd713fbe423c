#include "cli/session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <future>

#include "cli/terminal.h"

namespace ferrolink::cli {

// One worker is enough: the command line never has two commands in flight, and a
// cancel runs on the caller's thread.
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

namespace {

// The read end becomes readable when the answer has come.
class AnswerSignal {
  public:
    AnswerSignal() { m_open = ::pipe2(m_ends.data(), O_CLOEXEC) == 0; }
    ~AnswerSignal() {
        if (!m_open) return;
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }
    AnswerSignal(const AnswerSignal&) = delete;
    AnswerSignal& operator=(const AnswerSignal&) = delete;

    bool open() const { return m_open; }
    int readable() const { return m_ends[0]; }
    void raise() const {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(m_ends[1], &byte, 1);
    }

  private:
    std::array<int, 2> m_ends{-1, -1};
    bool m_open = false;
};

// Waits until the answer has come (true) or the user interrupted (false).
bool answer_came_first(const AnswerSignal& signal, const InterruptCatcher& catcher) {
    std::array<pollfd, 2> watched = {
        pollfd{.fd = signal.readable(), .events = POLLIN, .revents = 0},
        pollfd{.fd = catcher.fd(), .events = POLLIN, .revents = 0}};
    while (true) {
        if (catcher.caught()) return false;
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return true;
        if (watched[0].revents != 0) return true;
    }
}

}  // namespace

std::optional<Result<Json>> Session::call_interruptible(std::string_view command, const Json& args,
                                                        std::string_view cancel) {
    InterruptCatcher catcher;
    AnswerSignal signal;
    if (!signal.open()) return call(command, args);
    std::promise<Result<Json>> answer;
    auto answered = answer.get_future();
    // Signalled before the answer is set, so that the answer, once it is read, was the
    // last thing the worker touched of this call.
    m_dispatcher.dispatch(command, args, [&answer, &signal](Result<Json> result) {
        signal.raise();
        answer.set_value(std::move(result));
    });
    if (answer_came_first(signal, catcher)) return answered.get();
    m_dispatcher.dispatch(cancel, Json::object(), [](Result<Json>) {});
    answered.get();
    return std::nullopt;
}

}  // namespace ferrolink::cli
