/*
 * Runs real shell scripts through run_program and checks when their output comes back and when the
 * answer is empty. An accepted answer needs an exit status of 0, a limited length and valid UTF-8,
 * and is returned without white space at its ends. The other tests cover what the child receives,
 * programs that cannot start, and a program that hangs until the time limit ends it.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "fixture.h"

namespace ferrolink::compatibility {
namespace {

using detail::run_program;

struct OutputCase {
    const char* name;
    std::string body;
    std::optional<std::string> expected;
};

TEST(RunProgram, AcceptsOnlyASuccessfulShortUtf8Answer) {
    Sandbox sandbox;
    // 8192 bytes must still pass and 9000 must not. The files are printed with cat, which keeps
    // the scripts short.
    sandbox.write("8192", std::string(8192, 'x'));
    sandbox.write("9000", std::string(9000, 'x'));
    const auto cat = [&](const char* file) {
        return "cat '" + (sandbox.root() / file).string() + "'";
    };
    // An empty string and no value differ: a silent success gives "", while a failure gives
    // nothing even if a version was printed before it, as in the rows that end with exit 3 or kill
    // -9.
    const OutputCase cases[] = {
        {"version_printer", "echo '2.0.14 (Claude Code)'", "2.0.14 (Claude Code)"},
        // U+3000 and U+00A0 are Unicode white space as well.
        {"unicode_white_space_trimmed", R"(printf '\343\200\200 \t1.0\302\240\n\n')", "1.0"},
        {"silent_success", "exit 0", ""},
        {"exactly_the_cap", cat("8192"), std::string(8192, 'x')},
        {"over_the_cap", cat("9000"), std::nullopt},
        {"invalid_byte", R"(printf '1.0\377\n')", std::nullopt},
        {"overlong_form", R"(printf '1.0\300\257')", std::nullopt},
        {"surrogate", R"(printf '\355\240\200')", std::nullopt},
        {"non_zero_exit", "echo 2.0.0; exit 3", std::nullopt},
        {"killed_by_signal", "echo 2.0.0; kill -9 $$", std::nullopt},
        // What a program leaves running must not keep the answer waiting.
        {"background_process_keeps_output_open", "echo 1.0; /bin/sleep 3 &", "1.0"},
        {"stderr_discarded", "echo 1.0; echo noise >&2", "1.0"},
        {"stdin_is_empty", "if read -r line; then echo \"read $line\"; else echo eof; fi", "eof"},
        {"quiet_variable_added", "echo \"$CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC\"", "1"},
    };
    for (const auto& c : cases) {
        fs::path program = sandbox.script(c.name, c.body);
        EXPECT_EQ(run_program(program, {}), c.expected) << c.name;
    }
}

TEST(RunProgram, PassesArgumentsVerbatimWithoutAShell) {
    Sandbox sandbox;
    fs::path program = sandbox.script("args", "printf '[%s]' \"$0\" \"$@\"");
    // The script prints each argument in brackets, so a split, expanded or dropped one would show.
    // The last argument is empty and must arrive as "[]".
    EXPECT_EQ(run_program(program, {"-c", "Print :Key", "a b;$(touch x)*", ""}),
              "[" + program.string() + "][-c][Print :Key][a b;$(touch x)*][]");
    EXPECT_FALSE(fs::exists(sandbox.root() / "x"));
}

// A descriptor this process holds without close-on-exec, as a library's socket may be,
// must not reach the child; "ls" itself opens the listed directory as descriptor 3.
TEST(RunProgram, TheChildHoldsOnlyItsStandardDescriptors) {
    Sandbox sandbox;
    const int held = ::open(sandbox.root().c_str(), O_RDONLY | O_DIRECTORY);
    // Below 3 it would be a standard descriptor, which the child has anyway, and the test would
    // prove nothing.
    ASSERT_GE(held, 3);
    fs::path program = sandbox.script("descriptors", "exec ls /proc/self/fd");
    // If the held descriptor were 3 and reached the child, ls would open the directory as 4 and
    // the answer would gain a line.
    EXPECT_EQ(run_program(program, {}), "0\n1\n2\n3");
    ::close(held);
}

TEST(RunProgram, AnswersNothingForWhatCannotStart) {
    Sandbox sandbox;
    fs::path not_executable = sandbox.write("plain", "#!/bin/sh\necho 1.0\n");
    fs::path directory = sandbox.root() / "home";
    // This file gets the execute bit below, so only its missing interpreter can stop it.
    fs::path bad_interpreter = sandbox.write("bad", "#!/nonexistent/sh\necho 1.0\n");
    fs::permissions(bad_interpreter, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& program :
         {sandbox.root() / "missing", not_executable, directory, bad_interpreter}) {
        EXPECT_EQ(run_program(program, {"--version"}), std::nullopt) << program;
    }
}

// Signal 0 delivers nothing and only checks for the process. Any error but ESRCH, such as a lack
// of permission, still means that it exists. A process that ended but was not waited for also
// counts as existing, which is how an unreaped child is noticed.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The hanging program and the process it started both inherit the write end of
// a pipe the test created; the read end reports end of file once both are gone.
TEST(RunProgram, KillsAndReapsAHangingProgramWithWhatItStarted) {
    Sandbox sandbox;
    int holders[2];
    ASSERT_EQ(::pipe(holders), 0);
    fs::path pids = sandbox.root() / "pids";
    fs::path program =
        sandbox.script("hang", "/bin/sleep 30 &\necho $$ > '" + pids.string() + "'\nwait");

    auto start = std::chrono::steady_clock::now();
    auto output = run_program(program, {"--version"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    ::close(holders[1]);

    EXPECT_EQ(output, std::nullopt);
    // The script would wait 30 seconds, so an end between 2 and 10 seconds comes from the time
    // limit.
    EXPECT_GE(elapsed, std::chrono::seconds(2));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    pid_t child = 0;
    std::ifstream(pids) >> child;
    // Stays 0 if the pid was not written. kill would then address the test's own process group and
    // find it alive.
    ASSERT_GT(child, 0);
    EXPECT_FALSE(process_exists(child)) << "the child was left unreaped";

    pollfd closed{holders[0], POLLIN, 0};
    ASSERT_EQ(::poll(&closed, 1, 5000), 1) << "the program's own child is still running";
    char byte;
    EXPECT_EQ(::read(holders[0], &byte, 1), 0);
    ::close(holders[0]);
}

}  // namespace
}  // namespace ferrolink::compatibility
