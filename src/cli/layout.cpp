#include "cli/layout.h"

#include <algorithm>
#include <functional>

#include "cli/text.h"
#include "common/unicode_text.h"

namespace ferrolink::cli {

namespace {

// A piece of text a line is never broken inside: a word, one wide character, or
// either with the punctuation that must not begin a line.
struct Unit {
    std::string text;
    std::size_t width = 0;
    bool space_before = false;
};

// Punctuation that closes: a line does not begin with it.
bool is_closing(char32_t c) {
    constexpr std::u32string_view closing = U"，。、；：！？）」』》】〉,.;:!?)]}…";
    return closing.find(c) != std::u32string_view::npos;
}

// Punctuation that opens: a line does not end with it.
bool is_opening(char32_t c) {
    constexpr std::u32string_view opening = U"（「『《【〈";
    return opening.find(c) != std::u32string_view::npos;
}

class UnitBuilder {
  public:
    void add(std::string_view bytes, char32_t c, std::size_t columns) {
        if (c == U' ') {
            end_word();
            m_space = true;
        } else if (columns == 0 || is_closing(c)) {
            attach(bytes, columns);
        } else if (columns == 2 || is_opening(c)) {
            end_word();
            start(bytes, columns);
            m_glue = is_opening(c);
            end_word();
        } else {
            if (m_word.text.empty()) start({}, 0);
            m_word.text += bytes;
            m_word.width += columns;
        }
    }

    std::vector<Unit> finish() {
        end_word();
        return std::move(m_units);
    }

  private:
    void start(std::string_view bytes, std::size_t columns) {
        if (m_glue && !m_units.empty()) {
            // Joins the opening punctuation before it.
            m_word = std::move(m_units.back());
            m_units.pop_back();
        } else {
            m_word = Unit{{}, 0, m_space};
        }
        m_word.text += bytes;
        m_word.width += columns;
        m_space = false;
        m_glue = false;
    }

    // Marks of zero width and closing punctuation stay with what they follow.
    void attach(std::string_view bytes, std::size_t columns) {
        if (m_word.text.empty() && !m_space && !m_units.empty()) {
            m_units.back().text += bytes;
            m_units.back().width += columns;
            return;
        }
        if (m_word.text.empty()) start({}, 0);
        m_word.text += bytes;
        m_word.width += columns;
    }

    void end_word() {
        if (m_word.text.empty()) return;
        m_units.push_back(std::move(m_word));
        m_word = {};
    }

    std::vector<Unit> m_units;
    Unit m_word;
    bool m_space = false;
    bool m_glue = false;
};

std::vector<Unit> units_of(std::string_view text) {
    UnitBuilder builder;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        char32_t c = 0;
        if (!next_code_point(text, at, c)) {
            c = 0xFFFD;
            ++at;
        }
        const std::string_view bytes = text.substr(start, at - start);
        builder.add(bytes, c, display_width(bytes));
    }
    return builder.finish();
}

class LineFiller {
  public:
    LineFiller(std::size_t width, std::string_view first, std::string_view hanging)
        : m_width(width), m_hanging(hanging), m_line(first), m_used(display_width(first)) {}

    void add(const Unit& unit) {
        const std::size_t gap = unit.space_before && m_content ? 1 : 0;
        if (m_content && m_used + gap + unit.width > m_width) {
            new_line();
            return add_at_line_start(unit);
        }
        if (!m_content) return add_at_line_start(unit);
        m_line.append(gap, ' ');
        append(unit.text, gap + unit.width);
    }

    std::string finish() {
        m_out += m_line + '\n';
        return std::move(m_out);
    }

  private:
    void new_line() {
        m_out += m_line + '\n';
        m_line = m_hanging;
        m_used = display_width(m_hanging);
        m_content = false;
    }

    // A word longer than a whole line (a path, an address) stays whole on a line of its
    // own: the terminal folds it, and it can still be copied in one piece.
    void add_at_line_start(const Unit& unit) { append(unit.text, unit.width); }

    void append(std::string_view text, std::size_t columns) {
        m_line += text;
        m_used += columns;
        m_content = true;
    }

    std::size_t m_width;
    std::string_view m_hanging;
    std::string m_out;
    std::string m_line;
    std::size_t m_used;
    bool m_content = false;
};

std::string wrap_paragraph(std::string_view text, std::size_t width, std::string_view first,
                           std::string_view hanging) {
    if (width == 0) return std::string(first) + std::string(text) + '\n';
    LineFiller filler(width, first, hanging);
    for (const Unit& unit : units_of(text)) filler.add(unit);
    return filler.finish();
}

// How many columns capping the columns of `round` at `cap` (never below their least
// width) would save.
std::size_t saved_by(std::size_t cap, const std::vector<std::size_t>& widths,
                     const std::vector<std::size_t>& least, const std::vector<bool>& round) {
    std::size_t saved = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::size_t limit = std::max(cap, least[i]);
        if (round[i] && widths[i] > limit) saved += widths[i] - limit;
    }
    return saved;
}

// Caps the columns of `round` at the one width that saves `excess` columns, so that
// the widest give way first and evenly; answers what is still to save.
std::size_t cap_round(std::vector<std::size_t>& widths, const std::vector<std::size_t>& least,
                      const std::vector<bool>& round, std::size_t excess) {
    // The largest cap that saves enough; at worst every column down to its least.
    std::size_t low = 0, high = *std::ranges::max_element(widths);
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (saved_by(middle, widths, least, round) >= excess) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    const std::size_t saved = saved_by(low, widths, least, round);
    std::size_t surplus = saved > excess ? saved - excess : 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::size_t limit = std::max(low, least[i]);
        if (!round[i] || widths[i] <= limit) continue;
        widths[i] = limit;
        // Capping saved more than needed: the first capped columns get it back.
        if (surplus > 0) {
            ++widths[i];
            --surplus;
        }
    }
    return saved >= excess ? 0 : excess - saved;
}

// The columns' widths, narrowed until the table fits `width` (0: no limit).
std::vector<std::size_t> column_widths(const std::vector<Column>& columns,
                                       const std::vector<Row>& rows, std::size_t width) {
    std::vector<std::size_t> widths, least;
    if (columns.empty()) return widths;
    for (const Column& column : columns) {
        widths.push_back(display_width(column.heading));
        least.push_back(std::max(widths.back(), column.narrowest));
    }
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], display_width(row[i]));
    }
    std::size_t total = 2 * (widths.size() - 1);
    for (std::size_t w : widths) total += w;
    if (width == 0 || total <= width) return widths;
    std::size_t excess = total - width;
    std::vector<unsigned> rounds;
    for (const Column& column : columns) {
        if (column.fit != Fit::Whole) rounds.push_back(column.cut_first);
    }
    std::ranges::sort(rounds, std::greater<>());
    for (auto round = rounds.begin(); round != rounds.end() && excess > 0;
         round = std::ranges::upper_bound(rounds, *round, std::greater<>())) {
        std::vector<bool> in_round;
        for (const Column& column : columns)
            in_round.push_back(column.fit != Fit::Whole && column.cut_first == *round);
        excess = cap_round(widths, least, in_round, excess);
    }
    return widths;
}

std::string fitted(const std::string& cell, Fit fit, std::size_t width) {
    return fit == Fit::End ? cut_end(cell, width) : cell;
}

}  // namespace

std::string wrap(std::string_view text, std::size_t width, std::string_view first,
                 std::string_view hanging) {
    std::string out;
    std::string_view prefix = first;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        out += wrap_paragraph(text.substr(at, end - at), width, prefix, hanging);
        if (end == std::string_view::npos) return out;
        prefix = hanging;
        at = end + 1;
    }
}

std::string format_table(const std::vector<Column>& columns, const std::vector<Row>& rows,
                         std::size_t width) {
    const std::vector<std::size_t> widths = column_widths(columns, rows, width);
    Row heading;
    for (const Column& column : columns) heading.push_back(column.heading);
    std::string out;
    auto add_line = [&](const Row& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i) {
            const std::string cell = fitted(row[i], columns[i].fit, widths[i]);
            line += cell;
            if (i + 1 < row.size()) line.append(widths[i] - display_width(cell) + 2, ' ');
        }
        while (line.ends_with(' ')) line.pop_back();
        out += line + '\n';
    };
    add_line(heading);
    for (const Row& row : rows) add_line(row);
    return out;
}

}  // namespace ferrolink::cli
