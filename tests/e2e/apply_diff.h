// An independent reader of unified diffs, so that the tests check what the diff says
// rather than how it was computed.
#pragma once

#include <string>

namespace ferrolink::testing {

/// `before` with one file's unified diff applied. Every context and removed line must
/// match `before` and every hunk's line counts must match its header; a mismatch fails
/// the current test.
std::string apply_unified_diff(const std::string& before, const std::string& diff);

}  // namespace ferrolink::testing
