#pragma once

#include <cstddef>
#include <vector>

namespace ferrolink {

/// A run of bytes of a text, [begin, end).
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

/// Where the two sides of a change hold secrets, each sorted by where they begin.
struct ChangeSecrets {
    std::vector<TextRange> before;
    std::vector<TextRange> after;
};

}  // namespace ferrolink
