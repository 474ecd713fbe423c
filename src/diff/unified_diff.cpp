/*
 * Turns two texts into a unified diff with masked secrets. unified_diff splits both into lines,
 * diff_ranges and bisect call each other to fill an edit script, group_changes reorders each block
 * of changes, and append_hunks cuts the script into hunks that Printer writes. The lines stay
 * views into the caller's texts throughout: Printer finds a line's side, and so its secrets, by
 * address, so no step may copy a line's characters.
 */
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "diff/diff.h"

namespace ferrolink::diff {

namespace {

using Lines = std::vector<std::string_view>;

// Each line keeps its newline, so that a last line without one differs from the
// same text with one, as it does for diff(1).
Lines split_lines(std::string_view text) {
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // With no newline left, the rest is the last line: "a\nb" gives "a\n" and "b", "a\n" gives
        // one line, and empty text gives none.
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

enum class Op { Keep, Remove, Add };

struct Edit {
    Op op;
    std::string_view line;
};

using Script = std::vector<Edit>;

struct Range {
    const std::string_view* first;
    std::ptrdiff_t size;
    const std::string_view& operator[](std::ptrdiff_t i) const { return first[i]; }
    Range from(std::ptrdiff_t i) const { return {first + i, size - i}; }
    Range until(std::ptrdiff_t i) const { return {first, i}; }
};

void diff_ranges(Range a, Range b, Script& out);

// Myers, "An O(ND) Difference Algorithm and Its Variations" (1986), section 4b:
// run the search from both ends until the paths overlap, then split there. Linear
// memory, so that even a rewritten multi-megabyte file diffs without trouble.
void bisect(Range a, Range b, Script& out) {
    // Called by diff_ranges with two non-empty ranges whose first lines differ and whose last
    // lines differ.
    const std::ptrdiff_t n = a.size, m = b.size;
    const std::ptrdiff_t max_d = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max_d, length = 2 * max_d + 2;
    // Diagonal k = x - y sits at index offset + k, since k can be negative; -1 marks a diagonal
    // not reached yet.
    std::vector<std::ptrdiff_t> forward(length, -1), reverse(length, -1);
    // Seeds for d = 0, where k = 0 equals -d and so reads index offset + 1: both searches begin at
    // x = 0.
    forward[offset + 1] = 0;
    reverse[offset + 1] = 0;
    const std::ptrdiff_t delta = n - m;
    // The shortest script has an odd length exactly when delta is odd. The forward pass meets an
    // odd one, against reverse paths of d - 1; the reverse pass meets an even one, against forward
    // paths of the same d.
    const bool odd = delta % 2 != 0;
    // Diagonals whose path has left the grid are not searched again.
    std::ptrdiff_t forward_start = 0, forward_end = 0, reverse_start = 0, reverse_end = 0;
    auto split = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        diff_ranges(a.until(x), b.until(y), out);
        diff_ranges(a.from(x), b.from(y), out);
    };
    for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
        for (std::ptrdiff_t k = -d + forward_start; k <= d - forward_end; k += 2) {
            const std::ptrdiff_t i = offset + k;
            // Continues from the neighbour that got further: from k + 1 a line of b is added and x
            // stays, from k - 1 a line of a is removed and x grows by one.
            std::ptrdiff_t x = (k == -d || (k != d && forward[i - 1] < forward[i + 1]))
                                   ? forward[i + 1]
                                   : forward[i - 1] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            forward[i] = x;
            if (x > n) {
                forward_end += 2;
                continue;
            }
            if (y > m) {
                forward_start += 2;
                continue;
            }
            // Reverse paths count from the end, so the one on this diagonal has k' = delta - k.
            // Its index can fall outside the arrays: n = 1, m = 8 and k = 1 give 5 - 7 - 1 = -3.
            const std::ptrdiff_t j = offset + delta - k;
            if (odd && j >= 0 && j < length && reverse[j] != -1 && x >= n - reverse[j]) {
                return split(x, y);
            }
        }
        for (std::ptrdiff_t k = -d + reverse_start; k <= d - reverse_end; k += 2) {
            const std::ptrdiff_t i = offset + k;
            std::ptrdiff_t x = (k == -d || (k != d && reverse[i - 1] < reverse[i + 1]))
                                   ? reverse[i + 1]
                                   : reverse[i - 1] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[n - x - 1] == b[m - y - 1]) ++x, ++y;
            reverse[i] = x;
            if (x > n) {
                reverse_end += 2;
                continue;
            }
            if (y > m) {
                reverse_start += 2;
                continue;
            }
            const std::ptrdiff_t j = offset + delta - k;
            if (!odd && j >= 0 && j < length && forward[j] != -1) {
                const std::ptrdiff_t forward_x = forward[j];
                // For lines A B against B C, at d = 1 the forward path on diagonal 1 has x = 2 and
                // the reverse path on k = -1 has x = 1. As 2 >= 2 - 1, the split is (2, 1): the
                // first half removes A and keeps B, the second adds C.
                if (forward_x >= n - x) return split(forward_x, forward_x - (j - offset));
            }
        }
    }
    // Unreachable for finite input: the paths always meet by d = max_d.
    for (std::ptrdiff_t i = 0; i < n; ++i) out.push_back({Op::Remove, a[i]});
    for (std::ptrdiff_t i = 0; i < m; ++i) out.push_back({Op::Add, b[i]});
}

void diff_ranges(Range a, Range b, Script& out) {
    std::ptrdiff_t prefix = 0;
    while (prefix < a.size && prefix < b.size && a[prefix] == b[prefix]) ++prefix;
    // Counts only lines the prefix left. For two equal lines against one of them, prefix is 1 and
    // suffix stays 0, so that line is not kept twice.
    std::ptrdiff_t suffix = 0;
    while (suffix < a.size - prefix && suffix < b.size - prefix &&
           a[a.size - 1 - suffix] == b[b.size - 1 - suffix]) {
        ++suffix;
    }
    for (std::ptrdiff_t i = 0; i < prefix; ++i) out.push_back({Op::Keep, a[i]});
    const Range middle_a{a.first + prefix, a.size - prefix - suffix};
    const Range middle_b{b.first + prefix, b.size - prefix - suffix};
    if (middle_a.size == 0) {
        for (std::ptrdiff_t i = 0; i < middle_b.size; ++i) out.push_back({Op::Add, middle_b[i]});
    } else if (middle_b.size == 0) {
        for (std::ptrdiff_t i = 0; i < middle_a.size; ++i) out.push_back({Op::Remove, middle_a[i]});
    } else {
        bisect(middle_a, middle_b, out);
    }
    for (std::ptrdiff_t i = a.size - suffix; i < a.size; ++i) out.push_back({Op::Keep, a[i]});
}

bool is_change(const Edit& edit) {
    return edit.op != Op::Keep;
}
bool is_removal(const Edit& edit) {
    return edit.op == Op::Remove;
}

// diff(1) shows each block of changed lines as its removed lines, then its added ones;
// the search may interleave them.
void group_changes(Script& script) {
    auto block = std::find_if(script.begin(), script.end(), is_change);
    while (block != script.end()) {
        const auto end = std::find_if_not(block, script.end(), is_change);
        // Stable, so that removed and added lines each keep their text order: add 1, remove 2, add
        // 3, remove 4 becomes remove 2, remove 4, add 1, add 3.
        std::stable_partition(block, end, is_removal);
        block = std::find_if(end, script.end(), is_change);
    }
}

constexpr std::size_t context = 3;

// "l,s" as diff(1) writes it: an empty side names the line before it, and a
// count of one is left out.
std::string hunk_range(std::size_t first, std::size_t count) {
    // first 5 with count 0 gives "4,0", and first 1 gives "0,0", as for an empty file. The test
    // for 0 keeps the unsigned subtraction from wrapping.
    if (count == 0) return std::to_string(first == 0 ? 0 : first - 1) + ",0";
    if (count == 1) return std::to_string(first);
    return std::to_string(first) + "," + std::to_string(count);
}

// Prints lines of the two texts, each with the secrets of its own text masked.
class Printer {
  public:
    Printer(const Side& before, const Side& after, std::string& out)
        : m_before(before), m_after(after), m_out(out) {}

    void text(std::string_view text) { m_out += text; }

    void line(char mark, std::string_view line) {
        m_out += mark;
        const std::string_view shown =
            line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
        append_masked(shown);
        if (shown.size() == line.size()) {
            m_out += "\n\\ No newline at end of file\n";
        } else {
            m_out += '\n';
        }
    }

  private:
    // Every line is a view into one of the two texts, which tells whose secrets apply.
    const Side& side_of(std::string_view line) const {
        // Plain < between pointers into different strings has no specified result; std::less gives
        // a total order.
        const std::less<const char*> before;
        const char* text = m_before.text.data();
        const bool in_before =
            !before(line.data(), text) && before(line.data(), text + m_before.text.size());
        return in_before ? m_before : m_after;
    }

    void append_masked(std::string_view line) {
        const Side& side = side_of(line);
        const std::size_t begin = static_cast<std::size_t>(line.data() - side.text.data());
        const std::size_t end = begin + line.size();
        // The first secret that ends after the line begins; the binary search relies on sorted
        // ranges. A secret over several lines is clipped to each. With the line at 10 to 30 and
        // secrets at 5 to 15 and 20 to 40, the parts 10 to 15 and 20 to 30 are masked and 15 to 20
        // is shown.
        auto secret = std::ranges::upper_bound(side.secrets, begin, {}, &TextRange::end);
        std::size_t at = begin;
        for (; secret != side.secrets.end() && secret->begin < end; ++secret) {
            const std::size_t from = std::max(secret->begin, begin);
            const std::size_t to = std::min(secret->end, end);
            m_out += side.text.substr(at, from - at);
            m_out += masked(side.text.substr(from, to - from));
            at = to;
        }
        m_out += side.text.substr(at, end - at);
    }

    const Side& m_before;
    const Side& m_after;
    std::string& m_out;
};

// One hunk over script[begin, end): the changes with their context.
void append_hunk(Printer& printer, const Script& script, std::size_t begin, std::size_t end,
                 std::size_t old_line, std::size_t new_line) {
    std::size_t old_count = 0, new_count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (script[i].op != Op::Add) ++old_count;
        if (script[i].op != Op::Remove) ++new_count;
    }
    printer.text("@@ -" + hunk_range(old_line, old_count) + " +" + hunk_range(new_line, new_count) +
                 " @@\n");
    for (std::size_t i = begin; i < end; ++i) {
        const char mark = script[i].op == Op::Keep ? ' ' : script[i].op == Op::Remove ? '-' : '+';
        printer.line(mark, script[i].line);
    }
}

void append_hunks(Printer& printer, const Script& script) {
    std::size_t old_line = 1, new_line = 1;  // of script[position]
    std::size_t position = 0;
    while (true) {
        auto change = std::find_if(script.begin() + position, script.end(), is_change);
        if (change == script.end()) return;
        const auto first_change = static_cast<std::size_t>(change - script.begin());
        // Reaches back no further than the end of the previous hunk. Only kept lines lie before
        // begin, so both line numbers grow alike.
        const std::size_t begin = first_change - std::min(context, first_change - position);
        old_line += begin - position;
        new_line += begin - position;
        // The hunk grows while the next change is within two contexts of the last one.
        std::size_t end = first_change;
        for (std::size_t keeps = 0; end < script.size() && keeps <= 2 * context; ++end) {
            keeps = is_change(script[end]) ? 0 : keeps + 1;
        }
        std::size_t trailing = 0;
        while (trailing < end && !is_change(script[end - 1 - trailing])) ++trailing;
        end -= trailing - std::min(trailing, context);
        append_hunk(printer, script, begin, end, old_line, new_line);
        for (std::size_t i = begin; i < end; ++i) {
            if (script[i].op != Op::Add) ++old_line;
            if (script[i].op != Op::Remove) ++new_line;
        }
        position = end;
    }
}

}  // namespace

FileDiff unified_diff(const Side& before, const Side& after, std::string_view old_name,
                      std::string_view new_name) {
    FileDiff diff;
    if (before.text == after.text) return diff;
    const Lines a = split_lines(before.text), b = split_lines(after.text);
    Script script;
    diff_ranges({a.data(), static_cast<std::ptrdiff_t>(a.size())},
                {b.data(), static_cast<std::ptrdiff_t>(b.size())}, script);
    group_changes(script);
    diff.added = static_cast<std::size_t>(std::ranges::count(script, Op::Add, &Edit::op));
    diff.removed = static_cast<std::size_t>(std::ranges::count(script, Op::Remove, &Edit::op));
    diff.text = "--- " + std::string(old_name) + "\n+++ " + std::string(new_name) + "\n";
    // Appends to diff.text, so the headers must already be there.
    Printer printer(before, after, diff.text);
    append_hunks(printer, script);
    return diff;
}

}  // namespace ferrolink::diff
