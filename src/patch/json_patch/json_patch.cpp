#include "patch/json_patch/json_patch.h"

#include <deque>

#include "patch/json/json.h"
#include "patch/jsonc/jsonc.h"

namespace ferrolink::patch::json {

namespace {

// The patch's walks on the tree. They hold pointers to what `member` and
// `append_container` give, so the handles live in a deque, whose elements stay put.
struct TreeEngine {
    struct Ref {
        jsonc::NodeId id;
    };
    using Container = Ref;
    using Node = Ref;
    using Value = Json;
    static constexpr std::string_view container_name = "对象";

    explicit TreeEngine(jsonc::Document& document) : m_document(document) {}

    Ref* member(Ref& object, std::string_view key) {
        auto found = m_document.member(object.id, key);
        return found ? &m_refs.emplace_back(*found) : nullptr;
    }
    Ref* as_container(Ref& node) { return m_document.is_object(node.id) ? &node : nullptr; }
    Ref& append_container(Ref& object, std::string_view key) {
        return m_refs.emplace_back(m_document.append_object(object.id, key));
    }
    std::vector<std::string> keys(Ref& object) { return m_document.member_names(object.id); }
    void remove(Ref& object, std::string_view key) { m_document.remove_members(object.id, key); }
    void set(Ref& object, std::string_view key, const Json& value) {
        // Clients read the last of a repeated name; the earlier ones would only mislead.
        m_document.remove_members(object.id, key, true);
        keep_first_error(m_document.set_member(object.id, key, value));
    }
    void insert(Ref& object, std::string_view key, const Json& value) {
        keep_first_error(m_document.set_member(object.id, key, value));
    }
    bool equals(Ref& node, const Json& value) {
        auto current = m_document.decode(node.id);
        return current && same_value(*current, value);
    }

    const std::optional<std::string>& error() const { return m_error; }

  private:
    void keep_first_error(Result<void> done) {
        if (!done && !m_error) m_error = done.error();
    }

    jsonc::Document& m_document;
    std::deque<Ref> m_refs;
    std::optional<std::string> m_error;
};

}  // namespace

LiveResult<std::string> JsonPatch::apply(const std::filesystem::path& file,
                                         std::optional<std::string_view> contents) const {
    // The one UTF-8 check of the edit: the tree keeps these bytes, and the writer
    // checks the strings it adds.
    if (contents) {
        if (auto decoded = decode_utf8(file, *contents); !decoded) {
            return std::unexpected(decoded.error());
        }
    }
    const SettingsText text = settings_text(contents, SettingsDialect::Json);
    // The tree reads the caller's bytes where they lie: the edit allocates its
    // output, not a copy of the file besides.
    auto tree = jsonc::Document::parse_in_place(text.document,
                                                {.dialect = Dialect::Strict, .utf8_checked = true});
    if (!tree) {
        const ReadFailure& failure = tree.error();
        return fail_live(LiveWriteError::Parse{failure.position.line, failure.position.column, file,
                                               failure.message});
    }
    if (!tree->is_object(*tree->root())) {
        return fail_live(LiveWriteError::WrongType{TreeEngine::container_name, file, {}});
    }
    TreeEngine engine(*tree);
    TreeEngine::Ref root{*tree->root()};
    if (auto applied = apply_lists(engine, root, *this, file); !applied) {
        return std::unexpected(applied.error());
    }
    if (engine.error()) return fail_live(LiveWriteError::Io{*engine.error(), file});
    std::string printed(text.marks);
    tree->print_to(printed);
    return printed;
}

}  // namespace ferrolink::patch::json
