#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolink {

/// The offset of the first byte that does not belong to a well-formed UTF-8
/// sequence (overlong forms, surrogates and values past U+10FFFF included), or
/// nothing when the whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text); }

/// The text with every ill-formed sequence replaced by U+FFFD, the way a path
/// or a directory entry is shown as text.
std::string to_valid_utf8(std::string_view text);

/// Appends the UTF-8 encoding of one Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ferrolink
