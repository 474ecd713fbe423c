// The real executable (or a program that starts it) run from a test: to its end with
// its output read back, or, in a child process, in place of that child.
#pragma once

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
    Command(std::vector<std::string> argv, const Variables& variables);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    [[noreturn]] void exec() const;

  private:
    std::vector<std::string> m_argv;
    std::vector<std::string> m_environment;
    std::vector<char*> m_argv_pointers;
    std::vector<char*> m_environment_pointers;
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
