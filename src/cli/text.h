#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as a terminal shows it.
namespace ferrolink::cli {

/// The columns a terminal gives the UTF-8 text: two for East Asian Wide and Fullwidth
/// characters, none for combining marks and zero-width characters, one otherwise
/// (an ill-formed byte counts as one column, as it shows as one replacement mark).
std::size_t display_width(std::string_view text);

/// `text` as it may reach a terminal: C0 and C1 controls, DEL, the bidirectional
/// embeddings, overrides, isolates and marks, and bytes that are not UTF-8 are written
/// as escapes (`\x1b`, `\u202e`), so that nothing a file, a program or a station
/// wrote can move the cursor, retitle the window or reorder what follows.
std::string shown(std::string_view text);

/// The same for a text made of lines (a diff): line feeds and tabs are kept, and so is
/// a carriage return right before a line feed.
std::string shown_lines(std::string_view text);

/// `text` cut to at most `width` columns: its start, then "…".
std::string cut_end(std::string_view text, std::size_t width);

/// A path cut to at most `width` columns in the middle of its folder, with "…": the
/// file name stays whole as long as it fits beside the ellipsis (else its end stays).
std::string cut_middle(std::string_view path, std::size_t width);

}  // namespace ferrolink::cli
