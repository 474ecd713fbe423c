#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Everything that behaves differently on a terminal.
namespace ferrolink::cli {

bool stdin_is_terminal();
bool stderr_is_terminal();

/// Asks on standard error and reads one line from the terminal on standard input
/// with echo switched off; nothing when input ends first.
std::optional<std::string> read_secret(std::string_view prompt);

/// Asks on standard error; true only for an answer of "y" or "yes".
bool confirm(std::string_view question);

/// Turns on standard error while it lives, but only on a terminal and only once the
/// work has taken longer than 300 ms, so that quick answers print nothing extra.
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
