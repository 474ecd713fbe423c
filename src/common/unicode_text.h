#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Unicode checks on UTF-8 text from the user, a station or a program's output.
namespace ferrolink {

/// The Unicode White_Space property.
bool is_white_space(char32_t code_point);
/// C0 and C1 controls: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t code_point);

/// Decodes the code point at `position` and moves past it; false (leaving
/// `position` alone) when the bytes there are not well-formed UTF-8.
bool next_code_point(std::string_view text, std::size_t& position, char32_t& code_point);

/// `text` without leading and trailing White_Space. A byte that is not part of
/// well-formed UTF-8 counts as text, never as space.
std::string_view trim_white_space(std::string_view text);

/// The runs of `text` between White_Space, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace ferrolink
