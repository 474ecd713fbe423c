// The real executable (or a program that starts it) run from a test: to its end with
// its output read back, or, in a child process, in place of that child.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrolink::testing {

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

/// Changes to the test's own environment, applied in order: a variable is set to the
/// value given, or unset when there is none.
using Variables = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The path of the built executable.
std::string ferrolink_binary();

/// Runs `argv` (argv[0] a path) to its end with `input` on standard input (a file, never
/// a terminal) and both output streams read back separately.
Finished run_program(const std::vector<std::string>& argv, const std::string& input = "",
                     const Variables& variables = {});

/// Runs `ferrolink args...` to its end, as `run_program` does, with FERROLINK_API_KEY set
/// to `environment_key` or unset. The locale is C unless one of `variables` sets it.
Finished run_ferrolink(const std::vector<std::string>& args,
                       const std::optional<std::string>& environment_key,
                       const std::string& input = "", const Variables& variables = {});

/// A program and its environment, made ready before a fork: the child only duplicates
/// descriptors and calls `exec`, nothing that allocates.
class Command {
  public:
    /// `argv` in this process's environment with `variables` applied.
    Command(std::vector<std::string> argv, const Variables& variables);
    /// `argv` in `environment` (NAME=value entries) alone.
    Command(std::vector<std::string> argv, std::vector<std::string> environment);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    [[noreturn]] void exec() const;

  private:
    std::vector<std::string> m_argv;
    std::vector<std::string> m_environment;
    std::vector<char*> m_argv_pointers;
    std::vector<char*> m_environment_pointers;
};

/// Where `name` is found on PATH, for a Command's argv[0]; `name` itself when nowhere.
std::string program_on_path(const std::string& name);

/// The test's descriptors a Child's standard streams are taken from; -1 leaves the test's
/// own. Open them close-on-exec, so that the program keeps no other end of a pipe open.
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
};

/// A program run beside the test from a ready Command. Ended with SIGTERM, if still
/// running, and waited for when the object goes.
class Child {
  public:
    explicit Child(const Command& command, Streams streams = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    /// The exit status once the program has ended, or 128 plus the signal that ended it.
    int wait();
    /// SIGTERM if still running, then waits.
    void stop();

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

/// `ferrolink args...`, with the key and the locale as for `run_ferrolink`, made ready
/// to be run in a child.
Command ferrolink_command(const std::vector<std::string>& args,
                          const std::optional<std::string>& key, const Variables& variables = {});

/// A directory of the test's own for a program's files, removed with the object.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path(const std::string& name) const { return m_path + "/" + name; }
    std::string read(const std::string& name) const;

  private:
    std::string m_path;
};

}  // namespace ferrolink::testing
