/*
 * Turns two texts into unified diff output with the secrets on both sides masked. The entry point
 * returns early on equal texts; otherwise it gets an edit script from line_script, counts its
 * additions and removals, writes the two name headers and hands the script on to be cut into
 * hunks. Printing depends on each edit's line being a view into one of the two original texts: its
 * address tells which side's secrets apply and at which offset, so a copied line would break the
 * masking.
 */
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "diff/diff.h"
#include "diff/script.h"

namespace ferrolink::diff {

namespace {

using detail::Edit;
using detail::Op;
using Edits = std::vector<Edit>;

bool is_change(const Edit& edit) {
    return edit.op != Op::Keep;
}

constexpr std::size_t context = 3;

// "l,s" as diff(1) writes it: an empty side names the line before it, and a
// count of one is left out.
std::string hunk_range(std::size_t first, std::size_t count) {
    // Reached when a hunk has no lines on one side: filling an empty file gives first 1 and count
    // 0, printed as "0,0".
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
        // The newline is cut off before masking, so a secret that runs over a line end cannot
        // swallow it.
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
        // std::less orders even pointers into unrelated buffers, which the built-in < does not
        // promise.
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
        // Finds the first secret that ends after the line begins, which relies on the ranges being
        // sorted and not overlapping. A secret spanning several lines is clipped to each and
        // masked piece by piece. For a line at 10 to 30 and a secret at 15 to 25, this prints 10
        // to 15, the mask, then 25 to 30.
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
void append_hunk(Printer& printer, const Edits& script, std::size_t begin, std::size_t end,
                 std::size_t old_line, std::size_t new_line) {
    // A kept line counts on both sides: six kept, one removed and two added give 7 old and 8 new
    // lines.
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

// `skipped` lines, the same on both sides, come before the script's first.
void append_hunks(Printer& printer, const Edits& script, std::size_t skipped) {
    std::size_t old_line = 1 + skipped, new_line = 1 + skipped;  // of script[position]
    std::size_t position = 0;
    while (true) {
        auto change = std::find_if(script.begin() + position, script.end(), is_change);
        if (change == script.end()) return;
        const auto first_change = static_cast<std::size_t>(change - script.begin());
        const std::size_t begin = first_change - std::min(context, first_change - position);
        // Only kept lines are passed over here, so both numbers advance equally.
        old_line += begin - position;
        new_line += begin - position;
        // The hunk grows while the next change is within two contexts of the last one.
        std::size_t end = first_change;
        // Six kept lines between two changes still join them; the seventh ends the loop.
        for (std::size_t keeps = 0; end < script.size() && keeps <= 2 * context; ++end) {
            keeps = is_change(script[end]) ? 0 : keeps + 1;
        }
        std::size_t trailing = 0;
        while (trailing < end && !is_change(script[end - 1 - trailing])) ++trailing;
        // Keeps at most three trailing lines. After a stop at seven, four are given back, enough
        // for the next hunk's leading context without overlap.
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
    const detail::Script script = detail::line_script(before.text, after.text, context);
    const Edits& edits = script.edits;
    diff.added = static_cast<std::size_t>(std::ranges::count(edits, Op::Add, &Edit::op));
    diff.removed = static_cast<std::size_t>(std::ranges::count(edits, Op::Remove, &Edit::op));
    diff.text = "--- " + std::string(old_name) + "\n+++ " + std::string(new_name) + "\n";
    Printer printer(before, after, diff.text);
    append_hunks(printer, edits, script.skipped);
    return diff;
}

}  // namespace ferrolink::diff
