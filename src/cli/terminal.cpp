#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <iostream>

namespace ferrolink::cli {

namespace {

// The terminal's settings while echo is off, put back by the handler when the
// user interrupts the prompt, so that the shell is not left without echo.
struct termios saved_terminal {};

extern "C" void restore_terminal_and_reraise(int signal_number) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        m_interrupt = std::signal(SIGINT, restore_terminal_and_reraise);
        m_terminate = std::signal(SIGTERM, restore_terminal_and_reraise);
        struct termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (!m_active) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        std::signal(SIGINT, m_interrupt);
        std::signal(SIGTERM, m_terminate);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool m_active = false;
    void (*m_interrupt)(int) = SIG_DFL;
    void (*m_terminate)(int) = SIG_DFL;
};

constexpr std::array<std::string_view, 10> spinner_frames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                             "⠴", "⠦", "⠧", "⠇", "⠏"};

}  // namespace

bool stdin_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}
bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> read_secret(std::string_view prompt) {
    std::string line;
    bool read = false;
    {
        // Echo goes off before the prompt shows, so that nothing typed at the prompt is
        // echoed; TCSANOW keeps what was typed (or pasted) already.
        EchoOff echo_off;
        std::cerr << prompt << std::flush;
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    std::cerr << '\n';
    if (!read) return std::nullopt;
    return line;
}

bool confirm(std::string_view question) {
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

Spinner::Spinner(std::string label) : m_label(std::move(label)) {
    if (stderr_is_terminal()) m_thread = std::thread([this] { spin(); });
}

Spinner::~Spinner() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void Spinner::spin() {
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    if (m_stopped.wait_for(lock, 300ms, [this] { return m_stop; })) return;
    for (std::size_t frame = 0; !m_stop; ++frame) {
        std::cerr << '\r' << spinner_frames[frame % spinner_frames.size()] << ' ' << m_label
                  << std::flush;
        m_stopped.wait_for(lock, 100ms, [this] { return m_stop; });
    }
    std::cerr << "\r\033[K" << std::flush;
}

}  // namespace ferrolink::cli
