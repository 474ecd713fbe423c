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

}  // namespace ferrolink
