#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolink {

/// What one step of decoding UTF-8 found at a position.
struct Utf8Step {
    /// The decoded scalar value; 0 when `valid` is false.
    char32_t code_point;
    /// The well-formed sequence's length or, when `valid` is false, the length
    /// of the maximal subpart there (at least one byte): the bytes that a
    /// replacing decoder turns into one U+FFFD.
    std::size_t length;
    bool valid;
};

/// Decodes the sequence that starts at `at` (which must be inside `text`), by
/// Unicode 15, table 3-7: overlong forms, surrogates and values past U+10FFFF
/// are ill-formed. Every other UTF-8 reader here is a policy over this step.
Utf8Step decode_utf8_step(std::string_view text, std::size_t at);

/// The offset of the first byte that does not belong to a well-formed UTF-8
/// sequence, or nothing when the whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) {
    return !first_invalid_utf8(text);
}

/// The text with every byte that is not part of a well-formed sequence
/// replaced by U+FFFD, the way a path or a directory entry is shown as text.
std::string to_valid_utf8(std::string_view text);

/// Appends the UTF-8 encoding of one Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ferrolink
