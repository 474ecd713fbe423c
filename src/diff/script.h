#pragma once

// The search for the lines two texts share, apart from how a diff prints them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ferrolink::diff::detail {

enum class Op { Keep, Remove, Add };

struct Edit {
    Op op;
    /// A view into the text the line comes from, with its newline when it has one.
    std::string_view line;
};

using Script = std::vector<Edit>;

/// The edits that turn the lines of `before` into those of `after`, each block of changes
/// as its removed lines, then its added ones. The fewest edits there are while no part of
/// the search costs more than `cost_limit` (a bound that grows with the square root of the
/// texts' line count); past it, a correct script that may edit more lines than needed, in
/// time near-linear in the lines.
Script line_script(std::string_view before, std::string_view after);

}  // namespace ferrolink::diff::detail
