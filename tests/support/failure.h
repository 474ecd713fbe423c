#pragma once

#include <string>

#include "common/result.h"

namespace ferrolink::testing {

/// The message of a result that should have failed. A success gives a text that no
/// message equals, so the comparison fails and says so, where `error()` of a success
/// would read a message that does not exist.
template <class T>
std::string message_of(const Result<T>& result) {
    return result ? std::string("(no failure)") : result.error();
}

}  // namespace ferrolink::testing
