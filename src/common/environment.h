#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolink {

/// The process environment as the system reads it, behind a seam so that tests
/// and the sandboxed mode can supply their own.
struct Environment {
    std::function<std::optional<std::string>(std::string_view name)> variable;
    /// The home directory from the account database, when the variable is missing.
    std::function<std::optional<std::string>()> account_home;

    /// The real environment of this process.
    static Environment process();
};

/// The variable the command line may take the API key from.
inline constexpr const char* api_key_variable = "FERROLINK_API_KEY";

/// Takes a variable out of this process's environment, answering its value if it
/// was set. The value is first overwritten where it lies, since unsetting alone
/// leaves it readable in /proc/<pid>/environ for as long as the process runs; the
/// variable is then unset, so that no program started later inherits it.
std::optional<std::string> take_environment_variable(const char* name);

}  // namespace ferrolink
