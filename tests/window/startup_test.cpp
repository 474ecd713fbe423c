// Start-up around the window, from the words of the command line as the window's program
// reads them: where the window's context is built, and what each failure prints and
// answers. A scripted window stands in for the real one.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "desktop/desktop.h"
#include "ferrolink_process.h"

namespace ferrolink::desktop {
namespace {

namespace fs = std::filesystem;

// Each call is recorded in public fields and answered with an outcome the test sets beforehand.
// Left alone, both outcomes count as success, which is why a plain start answers 0.
class ScriptedWindow final : public Window {
  public:
    Result<void> build_outcome;
    Result<void> run_outcome;
    std::size_t build_stack_size = 0;
    // Holds the id of no thread until build_context runs, so a test can tell that it was never
    // called.
    std::thread::id build_thread;
    bool ran = false;
    WindowOptions options;

    Result<void> build_context(const WindowOptions& given) override {
        options = given;
        build_thread = std::this_thread::get_id();
        pthread_attr_t attributes;
        // Asked from inside the building thread, so the size is that of the stack the thread
        // really runs on. The call fills the attributes itself, which is why they are destroyed
        // but never initialised here.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &build_stack_size);
        pthread_attr_destroy(&attributes);
        return build_outcome;
    }
    Result<void> run(Dispatcher&) override {
        ran = true;
        return run_outcome;
    }
};

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        m_home = fs::temp_directory_path() / ("ferrolink-startup-" + std::to_string(::getpid()));
        fs::create_directories(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }

    int start(std::vector<std::string> extra) {
        std::vector<std::string> args = {"ferrolink", "--home", m_home.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until
        // launch returns.
        for (auto& arg : args) argv.push_back(arg.data());
        ::testing::internal::CaptureStderr();
        // The callback puts m_window where the program would use its real window; the parsed words
        // reach it as start.
        const int status = cli::launch(static_cast<int>(argv.size()), argv.data(),
                                       [this](const Start& start) { return run(start, m_window); });
        // Capture brackets launch alone, so m_stderr holds the text of the latest start and
        // nothing from gtest.
        m_stderr = ::testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path m_home;
    ScriptedWindow m_window;
    std::string m_stderr;
};

TEST_F(Startup, BuildsTheContextOnItsOwnThreadWithAnEightMegabyteStackThenRunsOnTheCaller) {
    EXPECT_EQ(start({"--automation"}), 0);
    EXPECT_EQ(m_stderr, "");
    // The caller is still alive, so its id cannot have been reused for the building thread.
    EXPECT_NE(m_window.build_thread, std::this_thread::get_id());
    EXPECT_EQ(m_window.build_stack_size, 8u * 1024 * 1024);
    EXPECT_TRUE(m_window.ran);
    EXPECT_TRUE(m_window.options.test_mode);
    EXPECT_TRUE(m_window.options.automation);
    EXPECT_FALSE(m_window.options.dev_server);
}

TEST_F(Startup, AContextThatCannotBeBuiltEndsWith101BeforeAnyWindow) {
    m_window.build_outcome = fail("the page's index.html is not embedded");
    EXPECT_EQ(start({}), 101);
    EXPECT_EQ(m_stderr,
              "ferrolink: the generated application context failed during creation: "
              "the page's index.html is not embedded\n");
    // A failed build must stop the start before run is reached.
    EXPECT_FALSE(m_window.ran);
}

TEST_F(Startup, AWindowThatCannotStartEndsWith1AndTheReason) {
    m_window.run_outcome = fail("无法打开图形显示");
    EXPECT_EQ(start({"--dev"}), 1);
    // The reason from run follows the full-width colon unchanged, and a newline ends it.
    EXPECT_EQ(m_stderr, "无法启动 ferrolink：无法打开图形显示\n");
    EXPECT_TRUE(m_window.options.dev_server);
}

TEST_F(Startup, WindowOptionsAreRefusedWithTheBridge) {
    EXPECT_EQ(start({"--bridge", "--dev"}), 2);
    EXPECT_EQ(m_stderr,
              "ferrolink: --dev and --automation concern the window, not --bridge "
              "(see ferrolink --help)\n");
    // Still the id of no thread: the words were refused before build_context was called.
    EXPECT_EQ(m_window.build_thread, std::thread::id());
}

// The real executable, with no display to open its window on.
TEST_F(Startup, WithoutADisplayTheRealWindowEndsWith1AndTheMessage) {
    // Expects the same status and text as the scripted failure above, this time from the program
    // itself.
    const testing::Finished finished =
        testing::run_ferrolink({"--home", m_home.string()}, std::nullopt, "",
                               {{"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"LSAN_OPTIONS", "suppressions=" FERROLINK_LSAN_SUPPRESSIONS}});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "无法启动 ferrolink：无法打开图形显示\n");
}

}  // namespace
}  // namespace ferrolink::desktop
