/*
 * Turns the text of VS Code's user settings into a checked JSON object, finds single values in it,
 * and prepares an edited copy of the text. Reading and editing share one path: the stored text is
 * split into leading marks and a document, and the document is parsed into a syntax tree and
 * decoded. Lookups use the decoded value and edits go to the tree. The first problem found ends an
 * operation with a message, and an edit is handed back as a before and after pair, not written
 * here. Finding credentials takes a separate path that yields text ranges.
 */
#include "vscode_config/vscode_config.h"

#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"
#include "common/json_locate.h"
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

// The same document twice: `value` answers lookups and `tree` takes the edits. An edit of the tree
// does not reach `value`, so checks on `value` belong before the edit.
struct Settings {
    patch::jsonc::Document tree;
    Json value;
};

// `position` counts within the parsed document alone, so `skipped` goes along with it for the part
// of the file that lies in front.
std::string invalid_settings_message(const fs::path& file, patch::TextPosition position,
                                     std::size_t skipped) {
    return "VS Code 用户设置不是有效 JSONC（" + patch::location_text(file, position, skipped) +
           "），未修改配置。";
}

Result<Settings> parse_settings(const fs::path& file, const patch::SettingsText& text) {
    auto tree = patch::jsonc::Document::parse(std::string(text.document));
    if (!tree) return fail(invalid_settings_message(file, tree.error().position, text.skipped()));
    // Parsing and decoding can each fail with a position of their own, and both are reported in
    // the same form.
    auto value = tree->decode();
    if (!value) {
        return fail(invalid_settings_message(file, value.error().position, text.skipped()));
    }
    if (!value->is_object()) return fail(std::string(settings_not_object));
    return Settings{std::move(*tree), std::move(*value)};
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

bool names_credential(const Json& element) {
    if (!element.is_object()) return false;
    const std::string* name = string_member(element, "name");
    return name != nullptr && claude_config::holds_credential(*name);
}

// The paths of the credential values. Where a key is repeated, which of two members
// counts is not certain, so every value of the list is taken for one.
std::optional<std::vector<JsonPath>> credential_paths(std::string_view text) {
    // The paths name keys and indexes, not offsets, so leaving out the leading marks here does not
    // shift them for secret_ranges.
    auto reading = read_json(patch::settings_text(text, patch::SettingsDialect::Jsonc).document,
                             settings_syntax);
    if (!reading) return std::nullopt;
    const std::string list(environment_key);
    if (reading->repeated_key) return std::vector<JsonPath>{{list}};
    std::vector<JsonPath> paths;
    const Json& settings = reading->value;
    // Settings that are not an object get the end iterator of the same value, so the comparison
    // below is valid and the result is an empty list, not nullopt.
    auto found = settings.is_object() ? settings.find(list) : settings.end();
    if (found == settings.end() || !found->is_array()) return paths;
    for (std::size_t i = 0; i < found->size(); ++i) {
        // If only the second entry names a credential, the one path is the list's key, "1",
        // "value".
        if (names_credential((*found)[i])) paths.push_back({list, std::to_string(i), "value"});
    }
    return paths;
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

Result<Json> read(const paths::Paths& paths) {
    auto contents = storage::read_optional(paths.vscode_settings);
    if (!contents) return fail(contents.error());
    auto settings = parse_settings(paths.vscode_settings,
                                   patch::settings_text(*contents, patch::SettingsDialect::Jsonc));
    if (!settings) return fail(settings.error());
    return std::move(settings->value);
}

Result<std::optional<fs::path>> claude_dir_override(const paths::Paths& paths) {
    auto settings = read(paths);
    if (!settings) return fail(settings.error());
    // An absent setting, an absent entry and an empty value all give nullopt, while a value of the
    // wrong shape gives a message.
    auto variables = settings->find(environment_key);
    if (variables == settings->end()) return std::nullopt;
    if (!variables->is_array()) return fail("claudeCode.environmentVariables 必须是数组。");

    const Json* entry = nullptr;
    for (const auto& element : *variables) {
        if (!names_config_dir(element)) continue;
        // A second entry is refused even if its value equals the first, so no order of precedence
        // is assumed.
        if (entry != nullptr) return fail("VS Code 中有重复的 CLAUDE_CONFIG_DIR，请合并后再导入。");
        entry = &element;
    }
    if (entry == nullptr) return std::nullopt;
    const std::string* dir = string_member(*entry, "value");
    if (dir == nullptr) return fail("VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。");
    // Has to come before the test for an absolute path, which would refuse the empty text as
    // relative.
    if (dir->empty()) return std::nullopt;
    // The system's file calls would stop reading the path at a NUL and act on another one.
    if (dir->contains('\0')) return fail("VS Code 的 CLAUDE_CONFIG_DIR 不是有效路径。");
    if (!dir->starts_with('/')) {
        return fail("VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。");
    }
    return fs::path(*dir);
}

Result<storage::Change> change(const paths::Paths& paths,
                               const models::PreparedSelection& selection, bool tool_search) {
    auto before = storage::read_optional(paths.vscode_settings);
    if (!before) return fail(before.error());
    const auto text = patch::settings_text(*before, patch::SettingsDialect::Jsonc);
    auto settings = parse_settings(paths.vscode_settings, text);
    if (!settings) return fail(settings.error());
    auto variables = environment_variables(settings->value, selection, tool_search);
    if (!variables) return fail(variables.error());
    // Must precede the edits, which address a setting by its key alone.
    if (auto single = refuse_repeated(settings->tree); !single) return fail(single.error());

    auto& tree = settings->tree;
    // The list is replaced as a whole, which is why environment_variables carries the user's own
    // entries over. If the second edit fails, the half-edited tree is dropped with `settings` and
    // no change is returned.
    if (!tree.set_property(environment_key, *variables) ||
        !tree.set_property(login_prompt_key, true)) {
        return fail(std::string(claude_config::encoding_error));
    }
    // The tree was parsed without the leading marks, so they are put back here. This is done
    // before `before` is moved from, since `text` was taken from it.
    std::string after = std::string(text.marks) + tree.print();
    return storage::Change{paths::FileKind::ClaudeVscode, std::move(*before), std::move(after)};
}

std::optional<std::vector<TextRange>> secret_ranges(std::string_view text) {
    auto paths = credential_paths(text);
    if (!paths) return std::nullopt;
    // Searches the full `text`, marks included, so the ranges fit the caller's string. An empty
    // result means readable text without credentials, unlike nullopt.
    return locate_json_values(text, settings_syntax, *paths);
}

}  // namespace ferrolink::vscode_config
