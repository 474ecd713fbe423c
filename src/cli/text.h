#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text as a terminal shows it, and the key as the output may show it.
namespace ferrolink::cli {

/// The columns a terminal gives the UTF-8 text: two for East Asian Wide and Fullwidth
/// characters, none for combining marks and zero-width characters, one otherwise
/// (an ill-formed byte counts as one column, as it shows as one replacement mark).
std::size_t display_width(std::string_view text);

/// Rows of cells laid out in columns two spaces apart, each padded by display width.
std::string format_table(const std::vector<std::vector<std::string>>& rows);

/// The key as it may be shown: its first 3 and last 4 characters around "****",
/// or only "****" when it is too short for that to hide most of it.
std::string masked_key(std::string_view key);

/// `text` with every occurrence of the key replaced by `masked_key`: as written and
/// as escaped inside a JSON or TOML string.
std::string mask_key(std::string_view text, std::string_view key);

}  // namespace ferrolink::cli
