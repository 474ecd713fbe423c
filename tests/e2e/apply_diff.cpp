/*
 * Applies a unified diff of one file to the old text and returns the new text, so tests can check
 * a diff by its effect. The diff is first parsed into hunks, then a single cursor walks the old
 * lines, copying those between hunks and matching those inside them. Mismatches are recorded as
 * non-fatal test failures, which do not by themselves stop the function.
 */
#include "apply_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace ferrolink::testing {

namespace {

std::vector<std::string> split_keeping_newlines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

struct HunkLine {
    char mark;
    std::string text;
};

struct Hunk {
    std::size_t old_start = 0, old_count = 1, new_start = 0, new_count = 1;
    std::vector<HunkLine> lines;
};

std::vector<Hunk> read_hunks(const std::string& diff) {
    std::vector<Hunk> hunks;
    for (const std::string& line : split_keeping_newlines(diff)) {
        const bool header = line.starts_with("--- ") || line.starts_with("+++ ");
        // Only before the first hunk is this a header. Later, `--- x` is a removed line with the
        // text `-- x`.
        if (header && hunks.empty()) continue;
        if (line.starts_with("@@ ")) {
            Hunk hunk;
            // A range without a comma means one line: for `@@ -1 +1,2 @@` sscanf converts only the
            // first 1 and stops, and the old count is 1.
            if (std::sscanf(line.c_str(), "@@ -%zu,%zu", &hunk.old_start, &hunk.old_count) < 2)
                hunk.old_count = 1;
            const std::string added = line.substr(line.find(" +") + 2);
            if (std::sscanf(added.c_str(), "%zu,%zu", &hunk.new_start, &hunk.new_count) < 2)
                hunk.new_count = 1;
            hunks.push_back(hunk);
        } else if (line == "\\ No newline at end of file\n") {
            EXPECT_FALSE(hunks.empty() || hunks.back().lines.empty());
            // The marker speaks of the line just before it, so that line loses the newline it was
            // read with.
            hunks.back().lines.back().text.pop_back();
        } else {
            EXPECT_FALSE(hunks.empty()) << "a line outside any hunk: " << line;
            EXPECT_TRUE(line[0] == ' ' || line[0] == '-' || line[0] == '+') << line;
            if (!hunks.empty()) hunks.back().lines.push_back({line[0], line.substr(1)});
        }
    }
    return hunks;
}

}  // namespace

std::string apply_unified_diff(const std::string& before, const std::string& diff) {
    const std::vector<std::string> old_lines = split_keeping_newlines(before);
    std::string result;
    std::size_t next_old = 0;  // index of the next line of `before` not yet used
    for (const Hunk& hunk : read_hunks(diff)) {
        // An empty old side names the line after which the new lines go.
        const std::size_t first = hunk.old_count == 0 ? hunk.old_start : hunk.old_start - 1;
        // Line numbers start at 1 and indexes at 0: `@@ -2,7` gives a `first` of 1, so one line is
        // copied before the hunk, while `-0,0` gives 0.
        EXPECT_GE(first, next_old) << "hunks out of order";
        for (; next_old < first && next_old < old_lines.size(); ++next_old)
            result += old_lines[next_old];
        std::size_t old_seen = 0, new_seen = 0;
        for (const HunkLine& line : hunk.lines) {
            if (line.mark != '+') {
                EXPECT_LT(next_old, old_lines.size());
                // The expectation above does not stop the function, so the access needs its own
                // bound.
                if (next_old < old_lines.size()) {
                    EXPECT_EQ(old_lines[next_old], line.text);
                }
                ++next_old;
                ++old_seen;
            }
            if (line.mark != '-') {
                result += line.text;
                ++new_seen;
            }
        }
        EXPECT_EQ(old_seen, hunk.old_count);
        EXPECT_EQ(new_seen, hunk.new_count);
    }
    // With an empty diff this loop alone adds to the result, and the old text comes back
    // unchanged.
    for (; next_old < old_lines.size(); ++next_old) result += old_lines[next_old];
    return result;
}

}  // namespace ferrolink::testing
