// Starting ferrolink again while its window is open brings that window to the front and opens
// no second one; test mode and automation run side by side. Runs under Xvfb with a session
// bus of its own (dbus-run-session), watching the display's top-level windows as they map and
// take the focus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib defines macros named None, Success and Status, which other headers use as names.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include "ferrolink_process.h"

namespace {

namespace support = ferrolink::testing;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path ferrolink_binary = FERROLINK_BINARY_DIR "/src/lib/ferrolink";
// An ASan build starts slowly; nothing here waits this long when all goes well.
constexpr auto patience = std::chrono::seconds(90);

// One run of ferrolink with HOME below the test's directory, its errors appended to a log;
// ended when the object goes.
support::Command program(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ferrolink_binary.native()};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::Command(std::move(argv), {{"HOME", home.native()},
                                              {"CLAUDE_CONFIG_DIR", std::nullopt},
                                              {"CODEX_HOME", std::nullopt},
                                              // No accessibility bus: it would be started on the
                                              // test's session bus and outlive it.
                                              {"NO_AT_BRIDGE", "1"}});
}

class Program {
  public:
    Program(const fs::path& home, const std::vector<std::string>& args, const fs::path& log)
        : m_log(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)),
          m_child(program(home, args), {.err = m_log}) {}
    ~Program() {
        m_child.stop();
        if (m_log >= 0) ::close(m_log);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return m_child.pid(); }
    bool running() { return m_child.running(); }
    /// The exit status once the program has ended.
    int wait() { return m_child.wait(); }

  private:
    int m_log;
    support::Child m_child;
};

/// The display, told of every top-level window that maps and of focus reaching one.
class Screen {
  public:
    Screen() : m_display(XOpenDisplay(nullptr)) {
        if (m_display == nullptr) return;
        // A window may be gone by the time it is looked at (GTK maps and drops short-lived ones).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~Screen() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool open() const { return m_display != nullptr; }

    /// The next top-level window mapped by `pid`, or none within the patience.
    std::optional<Window> next_window_of(pid_t pid) {
        const auto deadline = Clock::now() + patience;
        while (auto event = next_event(deadline)) {
            if (event->type == MapNotify && pid_of(event->xmap.window) == pid) {
                XSelectInput(m_display, event->xmap.window, FocusChangeMask);
                return event->xmap.window;
            }
        }
        return std::nullopt;
    }

    /// Takes the focus away from every window, as when the user works in another program.
    void focus_nothing() {
        XSetInputFocus(m_display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }

    /// Waits for `window` to get the focus; counts the windows mapped meanwhile.
    bool focus_reaches(Window window, int& mapped_meanwhile) {
        const auto deadline = Clock::now() + patience;
        while (auto event = next_event(deadline)) {
            if (event->type == MapNotify) ++mapped_meanwhile;
            if (event->type == FocusIn && event->xfocus.window == window) return true;
        }
        return false;
    }

  private:
    std::optional<XEvent> next_event(Clock::time_point deadline) {
        while (XPending(m_display) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(left.count()));
        }
        XEvent event;
        XNextEvent(m_display, &event);
        return event;
    }

    // GTK names the process of each of its windows in _NET_WM_PID.
    pid_t pid_of(Window window) {
        const Atom property = XInternAtom(m_display, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(m_display, window, property, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) XFree(data);
        return pid;
    }

    Display* m_display;
};

class SingleInstance : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "run under dbus-run-session, with a session bus of the test's own";
        ASSERT_TRUE(m_screen.open()) << "no display";
        m_dir = fs::temp_directory_path() / ("ferrolink-instance-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home");
        m_log = m_dir / "stderr.log";
    }
    void TearDown() override {
        std::error_code ignored;
        EXPECT_EQ(std::filesystem::file_size(m_log, ignored), 0u) << "the programs wrote to stderr";
        fs::remove_all(m_dir);
    }

    std::unique_ptr<Program> start(const std::vector<std::string>& args) {
        return std::make_unique<Program>(m_dir / "home", args, m_log);
    }

    Screen m_screen;
    fs::path m_dir;
    fs::path m_log;
};

TEST_F(SingleInstance, ASecondStartBringsTheOpenWindowToTheFrontAndEnds) {
    auto first = start({});
    const auto window = m_screen.next_window_of(first->pid());
    ASSERT_TRUE(window) << "the first start opened no window";
    m_screen.focus_nothing();

    auto second = start({});
    EXPECT_EQ(second->wait(), 0);
    int mapped = 0;
    EXPECT_TRUE(m_screen.focus_reaches(*window, mapped)) << "the open window was not brought up";
    EXPECT_EQ(mapped, 0) << "a second window was opened";
    EXPECT_TRUE(first->running());
}

struct SideBySide {
    std::string name;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

class RunsSideBySide : public SingleInstance, public testing::WithParamInterface<SideBySide> {};

// Test mode works on a directory of its own and automation is driven by a test: each opens its
// own window beside the one already open.
TEST_P(RunsSideBySide, EachStartOpensItsOwnWindow) {
    const fs::path other = m_dir / "other";
    auto args = [&](std::vector<std::string> given) {
        for (auto& arg : given) {
            if (arg == "@OTHER@") arg = other.string();
        }
        return given;
    };
    auto first = start(args(GetParam().first));
    ASSERT_TRUE(m_screen.next_window_of(first->pid()));
    auto second = start(args(GetParam().second));
    EXPECT_TRUE(m_screen.next_window_of(second->pid())) << "the second start opened no window";
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(second->running());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunsSideBySide,
    testing::Values(SideBySide{"test_mode_beside_normal", {}, {"--home", "@OTHER@"}},
                    SideBySide{"two_test_modes", {"--home", "@OTHER@"}, {"--home", "@OTHER@"}},
                    SideBySide{"automation_beside_normal", {}, {"--automation"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
