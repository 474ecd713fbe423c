#pragma once

#include <string>
#include <string_view>

namespace ferrolink {

/// A secret as it may be shown: at most a quarter of its characters (code points, so
/// a character is never cut), at most its first 3 and last 4, around "****". A secret
/// of fewer than 8 characters shows none.
/// Example: a 48-character "sk-…" key shows as "sk-****wxyz"; "sk-e2e-0c1d2e3f" as "s****3f".
std::string masked_secret(std::string_view secret);

}  // namespace ferrolink
