#include "common/json_locate.h"

#include <algorithm>

#include "common/json_grammar.h"

namespace ferrolink {

namespace {

using json_grammar::byte_order_mark;

// Follows the grammar's tokens with the path of the value being read, and keeps the
// ranges of the scalars that lie at or below one of the wanted paths.
class Locator {
  public:
    Locator(std::string_view text, std::span<const JsonPath> paths)
        : m_text(text), m_paths(paths) {}

    void begin_object(std::size_t) { open(); }
    void begin_array(std::size_t) { open(); }
    void end_object(std::size_t) { close(); }
    void end_array(std::size_t) { close(); }
    void colon(std::size_t) {}
    void comma(std::size_t) {}
    void key(std::size_t begin, std::size_t end, bool escaped) {
        m_path.back() = json_grammar::string_token(m_text, begin, end, escaped);
        m_counts.back() = object_member;
    }
    void string(std::size_t begin, std::size_t end, bool) { scalar({begin + 1, end - 1}); }
    bool number(std::size_t begin, std::size_t end, bool) {
        scalar({begin, end});
        return true;
    }
    void literal(std::size_t begin, std::size_t end, json_grammar::Literal) {
        scalar({begin, end});
    }

    std::vector<TextRange> take() { return std::move(m_found); }

  private:
    // In an object the key names the member; in an array the count of values before it.
    static constexpr std::size_t object_member = static_cast<std::size_t>(-1);

    // Must run once per value, containers included, or later indexes slip: in [7,[8]] the 7 gets
    // step "0" and the inner array "1". A member's step was already set by its key, and the root
    // has none.
    void enter_value() {
        if (m_counts.empty() || m_counts.back() == object_member) return;
        m_path.back() = std::to_string(m_counts.back()++);
    }

    void open() {
        // The container takes its step in the parent before its own level is pushed; the other way
        // round, the new level would be numbered instead.
        enter_value();
        m_path.emplace_back();
        m_counts.push_back(0);
    }

    void close() {
        m_path.pop_back();
        m_counts.pop_back();
    }

    void scalar(TextRange range) {
        enter_value();
        if (wanted()) m_found.push_back(range);
    }

    bool wanted() const {
        const std::span<const std::string> here(m_path.data(), m_path.size());
        return std::ranges::any_of(m_paths, [&](const JsonPath& path) {
            // A wanted path matches as a prefix: {"a"} takes in a scalar at {"a","0"}, and an
            // empty path takes in every scalar.
            return path.size() <= here.size() && std::ranges::equal(path, here.first(path.size()));
        });
    }

    std::string_view m_text;
    std::span<const JsonPath> m_paths;
    std::vector<std::string> m_path;
    std::vector<std::size_t> m_counts;
    std::vector<TextRange> m_found;
};

}  // namespace

std::optional<std::vector<TextRange>> locate_json_values(std::string_view text,
                                                         const JsonSyntax& syntax,
                                                         std::span<const JsonPath> paths) {
    std::size_t skipped = 0;
    while (syntax.leading_bom && text.substr(skipped).starts_with(byte_order_mark)) {
        skipped += byte_order_mark.size();
    }
    const std::string_view rest = text.substr(skipped);
    Locator locator(rest, paths);
    if (json_grammar::Grammar(rest, syntax, locator).run()) return std::nullopt;
    std::vector<TextRange> found = locator.take();
    // The grammar saw only the rest, so with 3 bytes skipped {5, 8} becomes {8, 11}.
    for (TextRange& range : found) range = {range.begin + skipped, range.end + skipped};
    return found;
}

}  // namespace ferrolink
