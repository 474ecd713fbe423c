#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>

#include "diff/script.h"

namespace ferrolink::diff::detail {

namespace {

using Lines = std::vector<std::string_view>;

// Each line keeps its newline, so that a last line without one differs from the
// same text with one, as it does for diff(1).
Lines split_lines(std::string_view text) {
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// Numbers every distinct line once, by its hash, so that the search compares numbers
// rather than texts. Open addressing in one table of small slots, which a million lines
// keep in the cache far better than a million nodes.
class LineIds {
  public:
    explicit LineIds(std::size_t lines) : m_slots(std::bit_ceil(2 * lines + 2)) {}

    static std::size_t hash(std::string_view line) { return std::hash<std::string_view>{}(line); }

    // Asks for the slot where a look-up of the hash starts, ahead of the look-up: with
    // the table larger than the cache, waiting for it is most of the work.
    void prefetch(std::size_t hash) const {
        __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }

    std::uint32_t id(std::string_view line, std::size_t hash) {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.id == empty) {
                slot = {tag, static_cast<std::uint32_t>(m_lines.size())};
                m_lines.push_back(line);
                return slot.id;
            }
            if (slot.tag == tag && m_lines[slot.id] == line) return slot.id;
        }
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(m_lines.size()); }

  private:
    static constexpr std::uint32_t empty = UINT32_MAX;
    struct Slot {
        std::uint32_t tag = 0;  // more bits of the hash, to compare texts only when they match
        std::uint32_t id = empty;
    };
    std::vector<Slot> m_slots;
    std::vector<std::string_view> m_lines;  // by id
};

// The lines of one side that the search looks at, by number, and whether each is changed.
struct Sequence {
    const std::uint32_t* ids;
    char* changed;
    std::ptrdiff_t size;
    Sequence from(std::ptrdiff_t i) const { return {ids + i, changed + i, size - i}; }
    Sequence until(std::ptrdiff_t i) const { return {ids, changed, i}; }
    void mark_all() const { std::fill(changed, changed + size, 1); }
};

struct Point {
    std::ptrdiff_t x, y;
};

// Where a search cuts the grid of two sequences: at `first`, and again at `second` when it
// is another point further on.
struct Split {
    Point first, second;
};

// The furthest point reached on each diagonal, from the front and from the back, for
// every search of one diff: allocated once, and only the diagonals a search reaches are
// set, so that the many small searches of a long diff cost no more than they look at.
struct Search {
    explicit Search(std::ptrdiff_t bound)
        : limit(bound), offset(bound + 1), forward(2 * bound + 3), reverse(2 * bound + 3) {}

    // Diagonal k's slot, as yet unreached, for both ends.
    void open(std::ptrdiff_t k) {
        forward[offset + k] = -1;
        reverse[offset + k] = -1;
    }

    std::ptrdiff_t limit;
    std::ptrdiff_t offset;
    std::vector<std::ptrdiff_t> forward, reverse;
};

// Myers, "An O(ND) Difference Algorithm and Its Variations" (1986), section 4b: run the
// search from both ends until the paths overlap, and answer the end of the forward snake
// there. Linear memory. Once `limit` edits were tried from each end without meeting, it
// settles, as GNU diff and git do, for the point the further-reaching end got to: the
// script stays correct, it may only edit more lines than needed. Both sides are non-empty
// and differ in their first and last lines.
Split split_point(Sequence a, Sequence b, Search& search) {
    const std::ptrdiff_t n = a.size, m = b.size;
    const std::ptrdiff_t max_d = std::min((n + m + 1) / 2, search.limit);
    const std::ptrdiff_t offset = search.offset;
    std::vector<std::ptrdiff_t>& forward = search.forward;
    std::vector<std::ptrdiff_t>& reverse = search.reverse;
    search.open(-1);
    search.open(0);
    search.open(1);
    forward[offset + 1] = 0;
    reverse[offset + 1] = 0;
    const std::ptrdiff_t delta = n - m;
    const bool odd = delta % 2 != 0;
    // The other end's diagonal j is set once the searches went that far.
    auto reached = [&](std::ptrdiff_t j, std::ptrdiff_t d) {
        return std::abs(j - offset) <= d + 1;
    };
    // Diagonals whose path has left the grid are not searched again.
    std::ptrdiff_t forward_start = 0, forward_end = 0, reverse_start = 0, reverse_end = 0;
    for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
        if (d > 0) {
            search.open(-d - 1);
            search.open(d + 1);
        }
        for (std::ptrdiff_t k = -d + forward_start; k <= d - forward_end; k += 2) {
            const std::ptrdiff_t i = offset + k;
            std::ptrdiff_t x = (k == -d || (k != d && forward[i - 1] < forward[i + 1]))
                                   ? forward[i + 1]
                                   : forward[i - 1] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a.ids[x] == b.ids[y]) ++x, ++y;
            forward[i] = x;
            if (x > n) {
                forward_end += 2;
                continue;
            }
            if (y > m) {
                forward_start += 2;
                continue;
            }
            const std::ptrdiff_t j = offset + delta - k;
            if (odd && reached(j, d) && reverse[j] != -1 && x >= n - reverse[j]) {
                return {{x, y}, {x, y}};
            }
        }
        for (std::ptrdiff_t k = -d + reverse_start; k <= d - reverse_end; k += 2) {
            const std::ptrdiff_t i = offset + k;
            std::ptrdiff_t x = (k == -d || (k != d && reverse[i - 1] < reverse[i + 1]))
                                   ? reverse[i + 1]
                                   : reverse[i - 1] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a.ids[n - x - 1] == b.ids[m - y - 1]) ++x, ++y;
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
            if (!odd && reached(j, d) && forward[j] != -1) {
                const std::ptrdiff_t forward_x = forward[j];
                if (forward_x >= n - x) {
                    const Point end{forward_x, forward_x - (j - offset)};
                    return {end, end};
                }
            }
        }
    }
    // Too expensive: the point nearest to its far corner that each end reached.
    Point front{0, 0}, back{n, m};
    std::ptrdiff_t front_reach = 0, back_reach = 0;
    for (std::ptrdiff_t k = -max_d; k <= max_d; ++k) {
        const std::ptrdiff_t x = forward[offset + k], y = x - k;
        if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > front_reach) {
            front = {x, y};
            front_reach = x + y;
        }
        const std::ptrdiff_t rx = reverse[offset + k], ry = rx - k;
        if (rx >= 0 && rx <= n && ry >= 0 && ry <= m && rx + ry > back_reach) {
            back = {n - rx, m - ry};
            back_reach = rx + ry;
        }
    }
    // Both, when the part between them is a grid of its own: neither search is wasted.
    if (front.x <= back.x && front.y <= back.y) return {front, back};
    const Point best = front_reach >= back_reach ? front : back;
    return {best, best};
}

// The bytes of the whole lines both texts start with. Found on the bytes, before any line
// is split: a large file with one changed line costs one comparison of its texts.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t differ =
        static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
    if (differ == 0) return 0;
    const std::size_t newline = a.rfind('\n', differ - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

// The bytes of the whole lines both texts end with, after their first `prefix` bytes.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t prefix) {
    const std::size_t most = std::min(a.size(), b.size()) - prefix;
    std::size_t same = 0;
    while (same < most && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
    auto starts_line = [&](std::string_view text) {
        const std::size_t start = text.size() - same;
        return start == prefix || text[start - 1] == '\n';
    };
    if (same == 0 || (starts_line(a) && starts_line(b))) return same;
    // The lines after the first newline of the common end are whole on both sides.
    const std::size_t newline = a.find('\n', a.size() - same);
    return newline == std::string_view::npos ? 0 : a.size() - newline - 1;
}

// The last `count` lines of a text made of whole lines.
Lines last_lines(std::string_view text, std::size_t count) {
    std::size_t start = text.size();  // always the start of a line
    for (std::size_t lines = 0; lines < count && start > 0; ++lines) {
        const std::size_t newline =
            start >= 2 ? text.rfind('\n', start - 2) : std::string_view::npos;
        start = newline == std::string_view::npos ? 0 : newline + 1;
    }
    return split_lines(text.substr(start));
}

// The first `count` lines of a text.
std::string_view first_lines(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < count && end < text.size(); ++lines) {
        const std::size_t newline = text.find('\n', end);
        end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return text.substr(0, end);
}

// Marks the lines of `a` and `b` that are not part of the common subsequence found.
void compare(Sequence a, Sequence b, Search& search) {
    while (true) {
        while (a.size > 0 && b.size > 0 && a.ids[0] == b.ids[0]) a = a.from(1), b = b.from(1);
        while (a.size > 0 && b.size > 0 && a.ids[a.size - 1] == b.ids[b.size - 1]) {
            a = a.until(a.size - 1), b = b.until(b.size - 1);
        }
        if (a.size == 0 || b.size == 0) {
            a.mark_all();
            b.mark_all();
            return;
        }
        const auto [first, second] = split_point(a, b, search);
        const std::ptrdiff_t whole = a.size + b.size;
        const std::ptrdiff_t before = first.x + first.y, after = whole - second.x - second.y;
        // A split that leaves one part as large as the whole would never end.
        if (before == whole || after == whole || before + after == 0) {
            a.mark_all();
            b.mark_all();
            return;
        }
        compare(a.until(first.x), b.until(first.y), search);
        compare(a.from(first.x).until(second.x - first.x),
                b.from(first.y).until(second.y - first.y), search);
        a = a.from(second.x);
        b = b.from(second.y);
    }
}

// Bounds each search to about the square root of the lines, as git does, but never below
// what the texts a user edits by hand need: for those the script stays the shortest.
std::ptrdiff_t cost_limit(std::size_t lines) {
    constexpr std::ptrdiff_t least = 1024;
    return std::max(least, static_cast<std::ptrdiff_t>(std::sqrt(static_cast<double>(lines))));
}

// One side's lines between the common prefix and suffix: their numbers, and which of them
// the search must look at (those that occur on the other side at all).
struct Middle {
    std::vector<std::uint32_t> ids;
    std::vector<char> changed;
    std::vector<std::uint32_t> searched;  // positions in `ids` of the searched lines
    std::vector<std::uint32_t> searched_ids;
    std::vector<char> searched_changed;

    Sequence sequence() {
        return {searched_ids.data(), searched_changed.data(),
                static_cast<std::ptrdiff_t>(searched_ids.size())};
    }
};

Middle number_lines(std::span<const std::string_view> lines, LineIds& numbering) {
    constexpr std::size_t ahead = 16;
    std::vector<std::size_t> hashes;
    hashes.reserve(lines.size());
    for (std::string_view line : lines) hashes.push_back(LineIds::hash(line));
    Middle middle;
    middle.ids.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + ahead < lines.size()) numbering.prefetch(hashes[i + ahead]);
        middle.ids.push_back(numbering.id(lines[i], hashes[i]));
    }
    return middle;
}

// A line found on one side only is changed whatever the other side holds, so it is set
// aside before the search: a rewritten file then costs no search at all.
void set_aside_unique(Middle& side, const std::vector<char>& on_other_side) {
    side.changed.assign(side.ids.size(), 1);
    for (std::size_t i = 0; i < side.ids.size(); ++i) {
        if (!on_other_side[side.ids[i]]) continue;
        side.searched.push_back(static_cast<std::uint32_t>(i));
        side.searched_ids.push_back(side.ids[i]);
    }
    side.searched_changed.assign(side.searched.size(), 0);
}

std::vector<char> occurs(const Middle& side, std::uint32_t ids) {
    std::vector<char> present(ids, 0);
    for (std::uint32_t id : side.ids) present[id] = 1;
    return present;
}

void take_search_result(Middle& side) {
    for (std::size_t i = 0; i < side.searched.size(); ++i) {
        side.changed[side.searched[i]] = side.searched_changed[i];
    }
}

void append_lines(std::vector<Edit>& script, Op op, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) script.push_back({op, line});
}

// Within each block of changes, removals come first, then additions.
void append_middle(std::vector<Edit>& script, std::span<const std::string_view> a,
                   const Middle& old_side, std::span<const std::string_view> b,
                   const Middle& new_side) {
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && old_side.changed[i]) {
            script.push_back({Op::Remove, a[i++]});
        } else if (j < b.size() && new_side.changed[j]) {
            script.push_back({Op::Add, b[j++]});
        } else {
            script.push_back({Op::Keep, a[i++]});
            ++j;
        }
    }
}

}  // namespace

Script line_script(std::string_view before, std::string_view after, std::size_t context) {
    const std::size_t prefix = common_prefix(before, after);
    const std::size_t suffix = common_suffix(before, after, prefix);
    const Lines a = split_lines(before.substr(prefix, before.size() - prefix - suffix));
    const Lines b = split_lines(after.substr(prefix, after.size() - prefix - suffix));

    LineIds numbering(a.size() + b.size());
    Middle old_side = number_lines(a, numbering);
    Middle new_side = number_lines(b, numbering);
    set_aside_unique(old_side, occurs(new_side, numbering.count()));
    set_aside_unique(new_side, occurs(old_side, numbering.count()));
    Search search(cost_limit(a.size() + b.size()));
    compare(old_side.sequence(), new_side.sequence(), search);
    take_search_result(old_side);
    take_search_result(new_side);

    const Lines leading = last_lines(before.substr(0, prefix), context);
    const Lines trailing = split_lines(first_lines(before.substr(before.size() - suffix), context));
    Script script;
    script.skipped = static_cast<std::size_t>(std::ranges::count(before.substr(0, prefix), '\n')) -
                     leading.size();
    script.edits.reserve(leading.size() + a.size() + b.size() + trailing.size());
    append_lines(script.edits, Op::Keep, leading);
    append_middle(script.edits, a, old_side, b, new_side);
    append_lines(script.edits, Op::Keep, trailing);
    return script;
}

}  // namespace ferrolink::diff::detail
