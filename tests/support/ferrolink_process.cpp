/*
 * Starts programs for tests with fork and execve. A Command settles its argument and environment
 * arrays in the parent, so the child only sets up descriptors and calls exec. run_program goes
 * through files in a ScratchDirectory and returns once the program has ended, while a Child runs
 * beside the test and keeps its wait status once collected.
 */
#include "ferrolink_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace ferrolink::testing {

namespace {

namespace fs = std::filesystem;

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged; a short
// string may hold its characters inside the object, so even moving it could leave a pointer
// dangling.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the changes applied, as NAME=value entries.
std::vector<std::string> changed_environment(const Variables& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const auto& [name, value] : changes) {
        // The "=" keeps a change to HOME from removing HOMEDIR=x. Removing before adding leaves
        // one entry for a name changed twice, the later one.
        std::erase_if(variables, [&](const std::string& variable) {
            return variable.starts_with(name + "=");
        });
        if (value) variables.push_back(name + "=" + *value);
    }
    return variables;
}

Variables ferrolink_variables(const std::optional<std::string>& key, const Variables& variables) {
    // Defaults come first, so that the caller's own LC_ALL or FERROLINK_API_KEY replaces them.
    Variables all = {{"LC_ALL", "C"}, {"FERROLINK_API_KEY", key}};
    all.insert(all.end(), variables.begin(), variables.end());
    return all;
}

std::vector<std::string> ferrolink_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ferrolink_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

Command::Command(std::vector<std::string> argv, const Variables& variables)
    : m_argv(std::move(argv)), m_environment(changed_environment(variables)) {
    m_argv_pointers = pointers_to(m_argv);
    m_environment_pointers = pointers_to(m_environment);
}

Command::Command(std::vector<std::string> argv, std::vector<std::string> environment)
    : m_argv(std::move(argv)), m_environment(std::move(environment)) {
    m_argv_pointers = pointers_to(m_argv);
    m_environment_pointers = pointers_to(m_environment);
}

// execve returns only on failure; _exit then skips the exit handlers and stdio buffers inherited
// from the test.
void Command::exec() const {
    ::execve(m_argv_pointers.front(), m_argv_pointers.data(), m_environment_pointers.data());
    ::_exit(127);
}

std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
    while (!directories.empty()) {
        // With "/usr/bin:/bin" the colon is at 8 and nine characters go; in the last entry npos
        // becomes the size, and the second min keeps remove_prefix within the view, which ends the
        // loop.
        const std::size_t colon = std::min(directories.find(':'), directories.size());
        const fs::path candidate = fs::path(directories.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.native();
        directories.remove_prefix(std::min(colon + 1, directories.size()));
    }
    return name;
}

Child::Child(const Command& command, Streams streams) {
    std::fflush(nullptr);
    m_pid = ::fork();
    // The parent leaves here, also when fork failed: m_pid is then -1 and stop() does nothing.
    if (m_pid != 0) return;
    if (streams.in >= 0) ::dup2(streams.in, 0);
    if (streams.out >= 0) ::dup2(streams.out, 1);
    if (streams.err >= 0) ::dup2(streams.err, 2);
    command.exec();
}

Child::~Child() {
    stop();
}

bool Child::running() {
    if (m_status) return false;
    int status = 0;
    // WNOHANG answers 0 while the program runs. The status is kept because an ended child can be
    // collected only once.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
    return !m_status;
}

int Child::wait() {
    if (!m_status) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_status = status;
    }
    return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : 128 + WTERMSIG(*m_status);
}

void Child::stop() {
    if (m_pid <= 0) return;
    // running() collects a child that has already ended, so no signal goes to a process number the
    // system may have given away again.
    if (running()) ::kill(m_pid, SIGTERM);
    wait();
}

ScratchDirectory::ScratchDirectory() {
    std::string name = (fs::temp_directory_path() / "ferrolink-run-XXXXXX").native();
    // mkdtemp writes the final name over the X's in place. An empty path marks failure, and the
    // destructor then removes nothing.
    m_path = ::mkdtemp(name.data()) != nullptr ? name : "";
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
}

std::string ScratchDirectory::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ferrolink_binary() {
    return FERROLINK_BINARY_DIR "/src/lib/ferrolink";
}

// Files rather than pipes: nothing to drain while the child runs.
Finished run_program(const std::vector<std::string>& argv, const std::string& input,
                     const Variables& variables) {
    ScratchDirectory scratch;
    // The temporary stream closes at the end of this statement, so the whole input is in the file
    // before the child opens it.
    std::ofstream(scratch.path("in"), std::ios::binary) << input;
    const std::string in_path = scratch.path("in"), out_path = scratch.path("out"),
                      err_path = scratch.path("err");
    const Command command(argv, variables);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 tells a failed open from the 127 of a failed exec.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        command.exec();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal gives -1 here, not 128 plus its number as in Child::wait. The files are read before
    // `scratch` removes them.
    return Finished{.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    .out = scratch.read("out"),
                    .err = scratch.read("err")};
}

Finished run_ferrolink(const std::vector<std::string>& args,
                       const std::optional<std::string>& environment_key, const std::string& input,
                       const Variables& variables) {
    return run_program(ferrolink_argv(args), input,
                       ferrolink_variables(environment_key, variables));
}

Command ferrolink_command(const std::vector<std::string>& args,
                          const std::optional<std::string>& key, const Variables& variables) {
    // A Command can be neither copied nor moved; returning it as a temporary builds it in the
    // caller's object, so its pointers stay valid.
    return Command(ferrolink_argv(args), ferrolink_variables(key, variables));
}

}  // namespace ferrolink::testing
