#pragma once

#include <expected>
#include <string>

namespace ferrolink {

/// A value or the one user-facing message that explains why there is none.
template <class T>
using Result = std::expected<T, std::string>;

/// Shorthand for returning a failure message from a function that answers a Result.
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace ferrolink
