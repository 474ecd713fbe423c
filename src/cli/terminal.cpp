#include "cli/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

// One pipe for the whole program, made before the first handler can run: a handler may
// only write to it.
volatile std::sig_atomic_t interrupted = 0;
int interrupt_pipe[2] = {-1, -1};

extern "C" void note_interrupt(int) {
    interrupted = 1;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(interrupt_pipe[1], &byte, 1);
}

// A terminal that reports no size is taken as the classic 80 columns.
std::size_t columns_of(int fd, bool rows = false) {
    if (::isatty(fd) != 1) return 0;
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return rows ? 24 : 80;
    const unsigned short count = rows ? size.ws_row : size.ws_col;
    return count == 0 ? (rows ? 24 : 80) : count;
}

bool on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "" : path;
    while (!rest.empty()) {
        const auto end = rest.find(':');
        const std::filesystem::path dir(rest.substr(0, end));
        if (!dir.empty() && ::access((dir / program).c_str(), X_OK) == 0) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::optional<std::string> pager_command() {
    const char* pager = std::getenv("PAGER");
    if (pager != nullptr && *pager != '\0') return pager;
    if (on_path("less")) return "less -R";
    return std::nullopt;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // the pager quit before reading everything
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Runs `command` as the shell runs $PAGER, with `text` on its input; false when the
// shell could not start it.
bool run_pager(const std::string& command, std::string_view text) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    std::cout << std::flush;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_ends[0], STDIN_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[0]);
    if (pid < 0) {
        ::close(pipe_ends[1]);
        return false;
    }
    // Ctrl-C and a pager that quits early are the pager's business, as for git.
    auto* pipe_handler = std::signal(SIGPIPE, SIG_IGN);
    auto* interrupt_handler = std::signal(SIGINT, SIG_IGN);
    write_all(pipe_ends[1], text);
    ::close(pipe_ends[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::signal(SIGPIPE, pipe_handler);
    std::signal(SIGINT, interrupt_handler);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

constexpr std::array<std::string_view, 10> spinner_frames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                             "⠴", "⠦", "⠧", "⠇", "⠏"};

}  // namespace

bool stdin_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}
bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::size_t output_width() {
    return columns_of(STDOUT_FILENO);
}

std::size_t error_width() {
    return columns_of(STDERR_FILENO);
}

std::size_t output_rows() {
    return columns_of(STDOUT_FILENO, true);
}

bool page(std::string_view text) {
    auto command = pager_command();
    return command && run_pager(*command, text);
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

// SIGINT goes to any thread of the process that does not block it (a worker, libcurl's
// resolver), so a read on the main thread is not sure to be interrupted: wait for the
// terminal and the interrupt together. A terminal hands over whole lines, so nothing
// typed is left in the stream's buffer unseen by the wait.
bool line_before_interrupt(const InterruptCatcher& catcher) {
    std::array<pollfd, 2> waited{{{STDIN_FILENO, POLLIN, 0}, {catcher.fd(), POLLIN, 0}}};
    const nfds_t count = catcher.fd() >= 0 ? 2 : 1;
    while (::poll(waited.data(), count, -1) < 0) {
        if (errno != EINTR || catcher.caught()) break;
    }
    return !catcher.caught();
}

Answer confirm(std::string_view question) {
    InterruptCatcher catcher;
    std::cerr << question << " [y/N] " << std::flush;
    if (!line_before_interrupt(catcher)) return Answer::Interrupted;
    std::string answer;
    const bool read = static_cast<bool>(std::getline(std::cin, answer));
    if (catcher.caught()) return Answer::Interrupted;
    if (!read) {
        std::cerr << '\n';
        return Answer::No;
    }
    return answer == "y" || answer == "Y" || answer == "yes" ? Answer::Yes : Answer::No;
}

InterruptCatcher::InterruptCatcher() {
    if (interrupt_pipe[0] < 0 && ::pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    interrupted = 0;
    // Without SA_RESTART, so that a read waiting for the terminal gives up.
    struct sigaction catching {};
    catching.sa_handler = note_interrupt;
    sigemptyset(&catching.sa_mask);
    m_active = ::sigaction(SIGINT, &catching, &m_previous) == 0;
}

InterruptCatcher::~InterruptCatcher() {
    if (m_active) ::sigaction(SIGINT, &m_previous, nullptr);
    char drained[16];
    while (::read(interrupt_pipe[0], drained, sizeof drained) > 0) {
    }
}

int InterruptCatcher::fd() const {
    return interrupt_pipe[0];
}

bool InterruptCatcher::caught() const {
    return interrupted != 0;
}

Spinner::Spinner(std::string label) : m_label(std::move(label)) {
    if (!stderr_is_terminal()) return;
    m_thread = std::thread([this] { spin(); });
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
