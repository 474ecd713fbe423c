#pragma once

// What a change does to a file's text, as a person reads it: a unified diff in which
// the secrets of both sides stay out of sight.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/text_range.h"

namespace ferrolink::diff {

/// One side of a change: a file's text, and where in it secrets are written (sorted,
/// not overlapping).
struct Side {
    std::string_view text;
    std::span<const TextRange> secrets = {};
};

struct FileDiff {
    /// Empty when the two texts are equal.
    std::string text;
    std::size_t added = 0;
    std::size_t removed = 0;
};

/// The lines that turn `before` into `after`, as `diff -u` and `git diff` print them:
/// "--- " and "+++ " headers naming `old_name` and `new_name`, then hunks under
/// "@@ -l,s +l,s @@" with three lines of context, and "\ No newline at end of file"
/// after a last line that has none. Lines are compared as written; each printed line
/// shows the secrets of the side it comes from as `masked` shows them.
FileDiff unified_diff(const Side& before, const Side& after, std::string_view old_name,
                      std::string_view new_name);

/// A secret as it may be shown: at most a quarter of its characters, at most its first
/// 3 and last 4, around "****"; only "****" when fewer than 8 characters would leave
/// too few to show any. The empty text stays empty: it hides nothing.
std::string masked(std::string_view secret);

}  // namespace ferrolink::diff
