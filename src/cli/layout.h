#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text laid out for a terminal of a given width, counted in display columns. A width
// of 0 means no limit: output that goes to a file or a pipe is never cut or wrapped.
namespace ferrolink::cli {

/// `text` broken into lines of at most `width` columns: at spaces, or between two
/// wide (CJK) characters, never before closing punctuation; a word longer than a
/// line (a path) gets a line of its own, whole. The first line starts with `first`,
/// the others with `hanging` (for a list item, as many spaces as its bullet). Ends
/// with a line feed.
std::string wrap(std::string_view text, std::size_t width, std::string_view first = "",
                 std::string_view hanging = "");

/// How a column gives way when the table is wider than the terminal.
enum class Fit {
    /// Never cut (short values: names of clients, yes and no).
    Whole,
    /// Cut at the end with "…" (ids, names, versions).
    End,
};

struct Column {
    std::string heading;
    Fit fit = Fit::Whole;
    /// Columns that may be cut give way in rounds, the highest value first (a name
    /// before the id it names).
    unsigned cut_first = 0;
    /// Never cut narrower than this, nor than the heading.
    std::size_t narrowest = 4;
};

using Row = std::vector<std::string>;

/// The heading and the rows laid out in columns two spaces apart, padded by display
/// width. When they are wider than `width`, the columns that may be cut are narrowed,
/// round by round (`cut_first`), the widest first within a round and down to their
/// heading's width, until the table fits or none is left.
std::string format_table(const std::vector<Column>& columns, const std::vector<Row>& rows,
                         std::size_t width);

}  // namespace ferrolink::cli
