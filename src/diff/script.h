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

/// The edits from the first changed line's context to the last one's: the lines the two
/// texts start and end with alike are listed only as far as a diff shows them.
struct Script {
    /// The lines before the first edit listed, the same in both texts.
    std::size_t skipped = 0;
    std::vector<Edit> edits;
};

/// The edits that turn the lines of `before` into those of `after`, each block of changes
/// as its removed lines, then its added ones; at least `context` kept lines are listed
/// around the changes where the texts have them. The fewest edits there are while no part of
/// the search costs more than `cost_limit` (a bound that grows with the square root of the
/// texts' line count); past it, a correct script that may edit more lines than needed, in
/// time near-linear in the lines.
Script line_script(std::string_view before, std::string_view after, std::size_t context);

}  // namespace ferrolink::diff::detail
