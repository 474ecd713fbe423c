#pragma once

#include <cstddef>

namespace ferrolink {

/// A run of bytes of a text, [begin, end).
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace ferrolink
