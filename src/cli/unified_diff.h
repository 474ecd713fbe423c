#pragma once

#include <string>
#include <string_view>

namespace ferrolink::cli {

/// The lines that turn `before` into `after`, as `diff -u` and `git diff` print them:
/// "--- " and "+++ " headers naming `old_name` and `new_name`, then hunks under
/// "@@ -l,s +l,s @@" with three lines of context, and "\ No newline at end of file"
/// after a last line that has none. Empty when the two texts are equal.
std::string unified_diff(std::string_view before, std::string_view after, std::string_view old_name,
                         std::string_view new_name);

}  // namespace ferrolink::cli
