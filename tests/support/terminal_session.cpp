/*
 * Runs ferrolink on a pseudo-terminal and gathers all it prints in one transcript. wait_for and
 * finish both read through read_some, so output passed over while waiting stays there for later
 * searches. finish comes last: it drains the output, collects the child and closes the terminal.
 */
#include "terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace ferrolink::testing {

Terminal::Terminal(const std::vector<std::string>& args, const std::optional<std::string>& key,
                   const Variables& variables, Screen screen) {
    struct winsize size {
        .ws_row = screen.rows, .ws_col = screen.columns, .ws_xpixel = 0, .ws_ypixel = 0
    };
    const Command command = ferrolink_command(args, key, variables);
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
    if (m_pid == 0) command.exec();
}

Terminal::~Terminal() {
    // finish() sets m_pid to -1, so a test that called it itself is not waited for twice.
    if (m_pid > 0) finish();
}

bool Terminal::wait_for(std::string_view text) {
    // The search covers the whole transcript: text that appeared before the call counts at once,
    // and text split between two reads is still found.
    while (m_transcript.find(text) == std::string::npos) {
        if (!read_some()) return false;
    }
    return true;
}

void Terminal::type(std::string_view text) {
    EXPECT_EQ(::write(m_master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

int Terminal::finish() {
    // Output is drained before waiting, since a program blocked on a full terminal buffer would
    // never end.
    while (read_some()) {
    }
    if (m_timed_out) ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    ::close(m_master);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The poll limit only keeps a broken program from hanging the test.
bool Terminal::read_some() {
    pollfd ready{.fd = m_master, .events = POLLIN, .revents = 0};
    // The limit is 30 seconds for each read, not for the whole run.
    if (::poll(&ready, 1, 30'000) <= 0) {
        m_timed_out = true;
        return false;
    }
    char buffer[4096];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count <= 0) return false;  // EIO once the program has closed the terminal
    m_transcript.append(buffer, static_cast<std::size_t>(count));
    return true;
}

std::vector<std::string> lines_of(const std::string& transcript) {
    constexpr std::string_view erase_to_end = "\x1b[K";
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < transcript.size(); ++at) {
        const std::string_view rest = std::string_view(transcript).substr(at);
        if (rest.starts_with("\r\n") || rest.starts_with('\n')) {
            lines.push_back(std::move(line));
            line.clear();
            // Skips the "\r" of "\r\n"; the loop's own step takes the "\n". A lone "\r" drops the
            // line so far: "50%\r100%" leaves "100%".
            if (rest.front() == '\r') ++at;
        } else if (rest.front() == '\r') {
            line.clear();
        } else if (rest.starts_with(erase_to_end)) {
            at += erase_to_end.size() - 1;
        } else {
            line += rest.front();
        }
    }
    // A last line without a line break counts, but "a\n" gives one line, not a second empty one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace ferrolink::testing
