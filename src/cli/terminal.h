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

/// Asks on standard error; true only for an answer of "y" or "yes". When input ends
/// instead (Ctrl-D), the line is ended so that what follows starts on a line of its own.
bool confirm(std::string_view question);

/// Turns on standard error while it lives, but only on a terminal and only once the
/// work has taken longer than 300 ms, so that quick answers print nothing extra. An
/// interrupt (Ctrl-C) meanwhile clears its line before the program ends.
class Spinner {
  public:
    explicit Spinner(std::string label);
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    void spin();

    struct sigaction m_interrupt {};
    bool m_handling = false;
    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace ferrolink::cli
