#include "cli_fixture.h"

namespace ferrolink::testing {

// Every process's command line, looked at while the station answers, which is while
// the command line program is running and may have started others.
bool key_in_any_command_line() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (read_bytes(entry.path() / "cmdline").find(api_key) != std::string::npos) return true;
    }
    return false;
}

}  // namespace ferrolink::testing
