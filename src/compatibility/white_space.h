#pragma once

#include <string_view>
#include <vector>

namespace ferrolink::compatibility {

/// For valid UTF-8 only. White space is the Unicode White_Space property, so a
/// no-break or ideographic space separates and trims like an ASCII blank.
std::string_view trim_white_space(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace ferrolink::compatibility
