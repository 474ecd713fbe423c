/*
 * Supplies the functions behind the real Environment and takes single variables out of the
 * process. Taking one changes process-wide state without a lock, so no other thread may be using
 * the environment meanwhile.
 */
#include "common/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace ferrolink {

namespace {

std::optional<std::string> process_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> process_account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an account entry gives a return of 0 with `found` null, so both are tested.
    // The strings of `entry` lie in `buffer` and are copied out before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

}  // namespace

Environment Environment::process() {
    return {process_variable, process_account_home};
}

std::optional<std::string> take_environment_variable(const char* name) {
    // With the "=" included, a search for "KEY" does not match "KEY_FILE=x".
    const std::string prefix = std::string(name) + "=";
    std::optional<std::string> taken;
    // Every entry of that name, should the environment hold it twice.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) continue;
        char* value = *entry + prefix.size();
        // The copy must come before the wipe; of several entries the first one's value is
        // answered.
        if (!taken) taken = std::string(value);
        ::explicit_bzero(value, std::strlen(value));
    }
    ::unsetenv(name);
    return taken;
}

}  // namespace ferrolink
