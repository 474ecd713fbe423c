// The command line on a terminal (a pseudo-terminal the test drives): the key prompt
// without echo, the confirmation, and the spinner while discovery is slow.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "e2e_support.h"
#include "ferrolink_process.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* api_key = "sk-e2e-0c1d2e3f";
const fs::path fixtures = FERROLINK_E2E_FIXTURES;

class Terminal {
  public:
    Terminal(const std::vector<std::string>& args, const char* environment_key) {
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            exec_ferrolink(args, environment_key != nullptr
                                     ? std::optional<std::string>(environment_key)
                                     : std::nullopt);
        }
    }
    ~Terminal() {
        if (m_pid > 0) finish();
    }

    /// Reads until `text` has appeared; false when the program's output ended first.
    bool wait_for(std::string_view text) {
        while (m_transcript.find(text) == std::string::npos) {
            if (!read_some()) return false;
        }
        return true;
    }

    void type(std::string_view text) {
        EXPECT_EQ(::write(m_master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    /// Reads the rest of the output; answers the exit status.
    int finish() {
        while (read_some()) {
        }
        if (m_timed_out) ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::close(m_master);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& transcript() const { return m_transcript; }

  private:
    // The poll limit only keeps a broken program from hanging the test.
    bool read_some() {
        pollfd ready{.fd = m_master, .events = POLLIN, .revents = 0};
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

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_transcript;
    bool m_timed_out = false;
};

class CliTerminalTest : public ::testing::Test {
  protected:
    CliTerminalTest()
        : m_station([this](const httplib::Request&) {
              if (m_slow) m_gate.wait();
          }),
          m_home(fs::temp_directory_path() / ("ferrolink-tty-" + std::to_string(::getpid()))) {
        fs::remove_all(m_home);
        write_tree(m_home, snapshot(fixtures / "codex/before"));
    }
    ~CliTerminalTest() override {
        m_gate.open();
        fs::remove_all(m_home);
    }

    std::vector<std::string> import_args() const {
        return {"import",    "--home",        m_home.string(), "--client", "codex",
                "--station", m_station.url(), "--model",       "gpt-5.4"};
    }

    std::atomic<bool> m_slow = false;
    Gate m_gate;
    Station m_station;
    fs::path m_home;
};

TEST_F(CliTerminalTest, AsksForTheKeyWithoutEchoThenForConfirmation) {
    Terminal terminal(import_args(), nullptr);
    ASSERT_TRUE(terminal.wait_for("API key (not shown): ")) << terminal.transcript();
    terminal.type(std::string(api_key) + "\n");
    ASSERT_TRUE(terminal.wait_for("Write these changes? [y/N] ")) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("+++ b/.codex/config.toml"), std::string::npos);
    terminal.type("y\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find(api_key), std::string::npos) << terminal.transcript();
    EXPECT_NE(read_bytes(m_home / ".codex/config.toml").find(api_key), std::string::npos);
}

TEST_F(CliTerminalTest, AnAnswerOtherThanYesWritesNothing) {
    const Tree before = snapshot(m_home, true);
    Terminal terminal(import_args(), api_key);
    ASSERT_TRUE(terminal.wait_for("[y/N] ")) << terminal.transcript();
    terminal.type("\n");
    EXPECT_EQ(terminal.finish(), 1);
    EXPECT_NE(terminal.transcript().find("Nothing was written."), std::string::npos);
    EXPECT_EQ(snapshot(m_home, true), before);
}

TEST_F(CliTerminalTest, ShowsASpinnerWhileTheStationIsSlow) {
    m_slow = true;
    Terminal terminal(
        {"models", "--home", m_home.string(), "--client", "codex", "--station", m_station.url()},
        api_key);
    ASSERT_TRUE(terminal.wait_for("Fetching the models from the station")) << terminal.transcript();
    m_gate.open();
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("gpt-5.4-mini"), std::string::npos);
}

}  // namespace
}  // namespace ferrolink::testing
