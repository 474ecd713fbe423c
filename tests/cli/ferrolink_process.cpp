/*
 * Runs the built executable in a child process and hands back its exit status and both outputs.
 * The input is written to a file in a temporary directory, the child puts that file and two output
 * files in place of its standard streams and becomes the program, and the parent waits before it
 * reads the outputs. The directory is named by the process id and removed after the run, so runs
 * within one process must follow one another.
 */
#include "ferrolink_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrolink::testing {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files rather than pipes: nothing to drain while the child runs.
struct Capture {
    Capture() : dir(fs::temp_directory_path() / ("ferrolink-run-" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
    }
    ~Capture() { fs::remove_all(dir); }
    fs::path dir;
};

[[noreturn]] void exec_child(const std::vector<std::string>& args,
                             const std::optional<std::string>& key, const Capture& capture) {
    const int in = ::open((capture.dir / "in").c_str(), O_RDONLY);
    const int out = ::open((capture.dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((capture.dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit rather than exit: the child is a copy of the test process and must not run its exit
    // handlers or flush its buffers.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    exec_ferrolink(args, key);
}

}  // namespace

void exec_ferrolink(const std::vector<std::string>& args, const std::optional<std::string>& key) {
    if (key) {
        ::setenv("FERROLINK_API_KEY", key->c_str(), 1);
    } else {
        ::unsetenv("FERROLINK_API_KEY");
    }
    std::vector<char*> argv{const_cast<char*>("ferrolink")};
    // The pointers lead into args, which has to stay unchanged until execv.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string binary = ferrolink_binary();
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

std::string ferrolink_binary() {
    return FERROLINK_BINARY_DIR "/src/lib/ferrolink";
}

Finished run_ferrolink(const std::vector<std::string>& args,
                       const std::optional<std::string>& environment_key,
                       const std::string& input) {
    Capture capture;
    std::ofstream(capture.dir / "in", std::ios::binary) << input;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(args, environment_key, capture);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Finished{.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    .out = read_all(capture.dir / "out"),
                    .err = read_all(capture.dir / "err")};
}

}  // namespace ferrolink::testing
