#pragma once

// The command line, timing loop and result line shared by the side-by-side
// drivers (ours and the C++ peer), so that every one of them times the same job:
//
//   DRIVER INPUT REPEATS [OUTPUT]
//
// The input is read once. One untimed edit writes its text to OUTPUT for
// verify.py; then up to REPEATS timed edits of the text in memory (no file I/O),
// stopping once BENCH_MAX_SECONDS (default 20) of timed work is done and at least
// three ran. Prints one line: engine= in_bytes= iters= median_us= min_us=
// out_bytes=, then the extra fields, if any.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace ferrolink::bench {

/// The edited text, or why the edit failed.
using EditResult = std::expected<std::string, std::string>;
using Edit = std::function<EditResult(const std::string& text)>;
/// More " key=value" fields for the result line, asked for after the timed runs.
using ExtraFields = std::function<std::string()>;

int run_driver(int argc, char** argv, std::string_view engine, const Edit& edit,
               const ExtraFields& extra = {});

}  // namespace ferrolink::bench
