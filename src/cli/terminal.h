#pragma once

#include <signal.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Everything that behaves differently on a terminal.
namespace ferrolink::cli {

bool stdin_is_terminal();
bool stderr_is_terminal();

/// The columns of the terminal on standard output, or 0 when it is not a terminal
/// (nothing is then wrapped or cut).
std::size_t output_width();
/// The same for standard error.
std::size_t error_width();
/// The rows of the terminal on standard output, or 0 when it is not a terminal.
std::size_t output_rows();

/// Shows `text` through the user's pager, $PAGER or else `less -R` when there is
/// one, on the terminal of standard output; false (nothing shown) when no pager
/// could be started.
bool page(std::string_view text);

/// Asks on standard error and reads one line from the terminal on standard input
/// with echo switched off; nothing when input ends first.
std::optional<std::string> read_secret(std::string_view prompt);

/// What the user answered to a question.
enum class Answer {
    Yes,
    No,
    /// Ctrl-C at the question.
    Interrupted,
};

/// Asks on standard error; Yes only for an answer of "y" or "yes". When input ends
/// instead (Ctrl-D), the line is ended so that what follows starts on a line of its own.
Answer confirm(std::string_view question);

/// While it lives, Ctrl-C does not end the program: it is noted, and `fd` becomes
/// readable, so that a wait can watch for it beside its work. A read from the terminal
/// meanwhile returns at once.
class InterruptCatcher {
  public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    int fd() const;
    bool caught() const;

  private:
    struct sigaction m_previous {};
    bool m_active = false;
};

/// Turns on standard error while it lives, but only on a terminal and only once the
/// work has taken longer than 300 ms, so that quick answers print nothing extra. Its
/// line is cleared when it ends.
class Spinner {
  public:
    explicit Spinner(std::string label);
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    void spin();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace ferrolink::cli
