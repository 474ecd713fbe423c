#include "vscode_config/vscode_config.h"

#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"
#include "common/json_grammar.h"
#include "patch/jsonc/jsonc.h"

namespace ferrolink::vscode_config {

namespace {

namespace fs = std::filesystem;

// One literal key with a dot in it, looked up at the top level of the settings, not a path into a
// nested "claudeCode" object.
constexpr std::string_view environment_key = "claudeCode.environmentVariables";
constexpr std::string_view login_prompt_key = "claudeCode.disableLoginPrompt";
constexpr std::string_view config_dir_variable = "CLAUDE_CONFIG_DIR";

constexpr std::string_view settings_not_object = "VS Code 用户设置必须是对象，未修改配置。";
constexpr std::string_view edit_not_verified =
    "VS Code 用户设置改动后读回的内容与预期不符，为免写坏配置，未修改配置。";

// `position` counts within the parsed document alone, so `skipped` goes along with it for the part
// of the file that lies in front.
std::string invalid_settings_message(const fs::path& file, patch::TextPosition position,
                                     std::size_t skipped) {
    return "VS Code 用户设置不是有效 JSONC（" + patch::location_text(file, position, skipped) +
           "），未修改配置。";
}

// Null both for a missing member and for one that is not a string. The pointer refers into
// `object`, so it must not outlive it.
const std::string* string_member(const Json& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// Looks at the name alone: an entry whose value is missing or not a string still matches, so that
// claude_dir_override can report it instead of passing over it.
bool names_config_dir(const Json& element) {
    if (!element.is_object()) return false;
    const std::string* name = string_member(element, "name");
    return name != nullptr && *name == config_dir_variable;
}

bool is_variable(const Json& element) {
    return element.is_object() && string_member(element, "name") != nullptr &&
           string_member(element, "value") != nullptr;
}

// The user's variables that the import does not take over, in their order, then
// Claude Code's environment in its key order.
Result<Json> environment_variables(const Json& settings, const models::PreparedSelection& selection,
                                   bool tool_search) {
    const auto variables = claude_config::environment(selection, tool_search);
    Json result = Json::array();
    if (auto found = settings.find(environment_key); found != settings.end()) {
        if (!found->is_array()) {
            return fail("claudeCode.environmentVariables 必须是数组，未修改配置。");
        }
        // The whole list is checked before the loop, which dereferences string_member without a
        // null test. One entry such as {"name": "A", "value": 1} refuses the whole change.
        if (!std::ranges::all_of(*found, is_variable)) {
            return fail("Claude VS Code 环境变量格式无效，未修改配置。");
        }
        for (const auto& element : *found) {
            const std::string& name = *string_member(element, "name");
            // The last test keeps a name from appearing twice once `variables` is appended below.
            // ENABLE_TOOL_SEARCH is dropped even when the new environment lacks it, so an old
            // entry cannot linger. Other entries are copied whole, with any extra members.
            const bool taken_over = claude_config::is_provider_variable(name) ||
                                    name == "ENABLE_TOOL_SEARCH" || variables.contains(name);
            if (!taken_over) result.push_back(element);
        }
    }
    for (const auto& [name, value] : variables) {
        result.push_back({{"name", name}, {"value", value}});
    }
    return result;
}

// As VS Code reads its settings: comments, trailing commas, and a blank file.
constexpr JsonSyntax settings_syntax = {
    .comments = true, .trailing_commas = true, .leading_bom = true, .empty_document = true};

// Follows the grammar's tokens and keeps the ranges of the "value" of each entry of a
// top-level "claudeCode.environmentVariables" list whose "name" is a credential
// variable. Every shape the reader accepts is followed as VS Code would read it:
// each of a repeated list counts on its own, and an entry naming a credential in any
// of its "name" members has all of its "value" members taken for secrets.
class CredentialLocator {
  public:
    explicit CredentialLocator(std::string_view text) : m_text(text) {}

    void begin_object(std::size_t) { m_frames.push_back({value_role(), {}, {}, false}); }
    void begin_array(std::size_t) { m_frames.push_back({value_role(), {}, {}, false}); }
    void end_object(std::size_t) { close(); }
    void end_array(std::size_t) { close(); }
    void colon(std::size_t) {}
    void comma(std::size_t) {}
    void key(std::size_t begin, std::size_t end, bool escaped) {
        m_frames.back().key = json_grammar::string_token(m_text, begin, end, escaped);
    }
    void string(std::size_t begin, std::size_t end, bool escaped) {
        if (!m_frames.empty() && m_frames.back().role == Role::Entry &&
            m_frames.back().key == "name" &&
            claude_config::holds_credential(
                json_grammar::string_token(m_text, begin, end, escaped))) {
            m_frames.back().credential = true;
        }
        scalar({begin + 1, end - 1});
    }
    bool number(std::size_t begin, std::size_t end, bool) {
        scalar({begin, end});
        return true;
    }
    void literal(std::size_t begin, std::size_t end, json_grammar::Literal) {
        scalar({begin, end});
    }

    std::vector<TextRange> take() { return std::move(m_found); }

  private:
    enum class Role { Other, Root, List, Entry, Value };
    struct Frame {
        Role role;
        std::string key;                // the member being read, in an object
        std::vector<TextRange> values;  // an entry's "value" scalars
        bool credential;
    };

    // What the value that begins now is, from where it stands.
    Role value_role() const {
        if (m_frames.empty()) return Role::Root;
        const Frame& parent = m_frames.back();
        switch (parent.role) {
            case Role::Root:
                return parent.key == environment_key ? Role::List : Role::Other;
            case Role::List:
                return Role::Entry;
            case Role::Entry:
                return parent.key == "value" ? Role::Value : Role::Other;
            case Role::Value:
                return Role::Value;
            case Role::Other:
                break;
        }
        return Role::Other;
    }

    Frame* entry() {
        for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame) {
            if (frame->role == Role::Entry) return &*frame;
        }
        return nullptr;
    }

    void scalar(TextRange range) {
        if (value_role() == Role::Value) entry()->values.push_back(range);
    }

    void close() {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        // An entry that is no object has no "name"; its values were never gathered.
        if (frame.role == Role::Entry && frame.credential) {
            m_found.insert(m_found.end(), frame.values.begin(), frame.values.end());
        }
    }

    std::string_view m_text;
    std::vector<Frame> m_frames;
    std::vector<TextRange> m_found;
};

bool is_owned(std::string_view key) {
    return key == environment_key || key == login_prompt_key;
}

// The edited text, read back as VS Code reads it, must hold the two new values and
// every other member, in order, as it was: an edit that landed in a comment, or
// anywhere else it should not, shows here.
Result<void> check_read_back(const Json& before, const patch::jsonc::Document& edited,
                             const Json& variables) {
    auto reread = patch::jsonc::Document::parse(edited.print());
    if (!reread) return fail(std::string(edit_not_verified));
    auto after = reread->decode();
    if (!after || !after->is_object()) return fail(std::string(edit_not_verified));
    auto owned_value = [&](std::string_view key) {
        auto found = after->find(key);
        return found == after->end() ? Json() : *found;
    };
    bool same = patch::json::same_value(owned_value(environment_key), variables) &&
                patch::json::same_value(owned_value(login_prompt_key), true);
    auto kept = [](const Json& object) {
        std::vector<std::pair<std::string, const Json*>> members;
        for (const auto& [key, value] : object.items()) {
            if (!is_owned(key)) members.emplace_back(key, &value);
        }
        return members;
    };
    const auto old_members = kept(before);
    const auto new_members = kept(*after);
    same = same && old_members.size() == new_members.size();
    for (std::size_t i = 0; same && i < old_members.size(); ++i) {
        same = old_members[i].first == new_members[i].first &&
               patch::json::same_value(*old_members[i].second, *new_members[i].second);
    }
    if (!same) return fail(std::string(edit_not_verified));
    return {};
}

// Counts in the tree, since a decoded object may no longer show that a key was repeated. Zero or
// one occurrence passes.
Result<void> refuse_repeated(const patch::jsonc::Document& tree) {
    for (std::string_view key : {environment_key, login_prompt_key}) {
        if (tree.count_properties(key) > 1) {
            return fail("VS Code 中有重复的 " + std::string(key) + " 设置，请合并后再导入。");
        }
    }
    return {};
}

}  // namespace

Result<Settings> read(const paths::Paths& paths) {
    const fs::path& file = paths.vscode_settings;
    auto contents = storage::read_optional(file);
    if (!contents) return fail(contents.error());
    const auto text = patch::settings_text(*contents, patch::SettingsDialect::Jsonc);
    auto tree = patch::jsonc::Document::parse(std::string(text.document));
    if (!tree) return fail(invalid_settings_message(file, tree.error().position, text.skipped()));
    auto value = tree->decode();
    if (!value) {
        return fail(invalid_settings_message(file, value.error().position, text.skipped()));
    }
    if (!value->is_object()) return fail(std::string(settings_not_object));
    std::string marks(text.marks);
    return Settings{.file = file,
                    .contents = std::move(*contents),
                    .marks = std::move(marks),
                    .tree = std::move(*tree),
                    .value = std::move(*value)};
}

Result<std::optional<fs::path>> claude_dir_in(const Settings& settings) {
    auto variables = settings.value.find(environment_key);
    if (variables == settings.value.end()) return std::nullopt;
    if (!variables->is_array()) return fail("claudeCode.environmentVariables 必须是数组。");

    const Json* entry = nullptr;
    for (const auto& element : *variables) {
        if (!names_config_dir(element)) continue;
        if (entry != nullptr) return fail("VS Code 中有重复的 CLAUDE_CONFIG_DIR，请合并后再导入。");
        entry = &element;
    }
    if (entry == nullptr) return std::nullopt;
    const std::string* dir = string_member(*entry, "value");
    if (dir == nullptr) return fail("VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。");
    if (dir->empty()) return std::nullopt;
    // The system's file calls would stop reading the path at a NUL and act on another one.
    if (dir->contains('\0')) return fail("VS Code 的 CLAUDE_CONFIG_DIR 不是有效路径。");
    if (!dir->starts_with('/')) {
        return fail("VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。");
    }
    return fs::path(*dir);
}

Result<std::optional<fs::path>> claude_dir_override(const paths::Paths& paths) {
    auto settings = read(paths);
    if (!settings) return fail(settings.error());
    return claude_dir_in(*settings);
}

Result<storage::Change> change(Settings settings, const models::PreparedSelection& selection,
                               bool tool_search) {
    auto variables = environment_variables(settings.value, selection, tool_search);
    if (!variables) return fail(variables.error());
    if (auto single = refuse_repeated(settings.tree); !single) return fail(single.error());

    auto& tree = settings.tree;
    if (!tree.set_property(environment_key, *variables) ||
        !tree.set_property(login_prompt_key, true)) {
        return fail(std::string(patch::encoding_error));
    }
    if (auto checked = check_read_back(settings.value, tree, *variables); !checked) {
        return fail(checked.error());
    }
    return storage::Change{paths::FileKind::ClaudeVscode, std::move(settings.contents),
                           settings.marks + tree.print()};
}

std::optional<std::vector<TextRange>> secret_ranges(std::string_view text) {
    const auto settings = patch::settings_text(text, patch::SettingsDialect::Jsonc);
    CredentialLocator locator(settings.document);
    if (json_grammar::Grammar(settings.document, settings_syntax, locator).run()) {
        return std::nullopt;
    }
    std::vector<TextRange> found = locator.take();
    const std::size_t skipped = settings.marks.size();
    for (TextRange& range : found) range = {range.begin + skipped, range.end + skipped};
    return found;
}

}  // namespace ferrolink::vscode_config
