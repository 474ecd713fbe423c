// The real executable run once, the way a shell runs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferrolink::testing {

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs `ferrolink args...` to its end with `input` on standard input (a file, never a
/// terminal), FERROLINK_API_KEY set to `environment_key` or unset.
Finished run_ferrolink(const std::vector<std::string>& args,
                       const std::optional<std::string>& environment_key,
                       const std::string& input = "");

/// In a child process: becomes `ferrolink args...` with FERROLINK_API_KEY set to `key`
/// or unset.
[[noreturn]] void exec_ferrolink(const std::vector<std::string>& args,
                                 const std::optional<std::string>& key);

/// The path of the built executable.
std::string ferrolink_binary();

}  // namespace ferrolink::testing
