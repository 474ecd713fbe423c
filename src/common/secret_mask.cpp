#include "common/secret_mask.h"

#include <algorithm>
#include <vector>

#include "common/unicode_text.h"

namespace ferrolink {

namespace {

constexpr std::string_view mask = "****";
constexpr std::size_t most_shown_at_start = 3;
constexpr std::size_t most_shown_at_end = 4;

// Where each character starts; a byte that is not well-formed UTF-8 counts as one.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t position = 0; position < text.size();) {
        starts.push_back(position);
        char32_t code_point = 0;
        if (!next_code_point(text, position, code_point)) ++position;
    }
    return starts;
}

}  // namespace

std::string masked_secret(std::string_view secret) {
    const std::vector<std::size_t> starts = character_starts(secret);
    const std::size_t shown = starts.size() / 4;
    const std::size_t head = std::min(most_shown_at_start, shown / 2);
    const std::size_t tail = std::min(most_shown_at_end, shown - head);
    // One character alone, at one end, would say more about a short secret than it hides.
    if (head == 0) return std::string(mask);
    std::string masked(secret.substr(0, starts[head]));
    masked += mask;
    masked += secret.substr(starts[starts.size() - tail]);
    return masked;
}

}  // namespace ferrolink
