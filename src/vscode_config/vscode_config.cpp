#include "vscode_config/vscode_config.h"

#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"
#include "patch/jsonc/jsonc.h"

namespace ferrolink::vscode_config {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view environment_key = "claudeCode.environmentVariables";
constexpr std::string_view login_prompt_key = "claudeCode.disableLoginPrompt";
constexpr std::string_view config_dir_variable = "CLAUDE_CONFIG_DIR";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::string_view invalid_settings = "VS Code 用户设置不是有效 JSONC，未修改配置。";
constexpr std::string_view settings_not_object = "VS Code 用户设置必须是对象，未修改配置。";

struct Settings {
    patch::jsonc::Document tree;
    Json value;
};

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// What the file holds, with an absent or blank file standing for an empty object.
std::string settings_text(const std::optional<std::string>& contents) {
    if (!contents || is_blank(*contents)) return "{}";
    return *contents;
}

Result<Settings> parse_settings(std::string text) {
    auto tree = patch::jsonc::Document::parse(std::move(text));
    if (!tree) return fail(std::string(invalid_settings));
    auto value = tree->decode();
    if (!value) return fail(std::string(invalid_settings));
    if (!value->is_object()) return fail(std::string(settings_not_object));
    return Settings{std::move(*tree), std::move(*value)};
}

const std::string* string_member(const Json& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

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
        if (!std::ranges::all_of(*found, is_variable)) {
            return fail("Claude VS Code 环境变量格式无效，未修改配置。");
        }
        for (const auto& element : *found) {
            const std::string& name = *string_member(element, "name");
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
    // Removed after the blank test, so that a file of only byte-order marks and
    // blanks is refused rather than taken for an empty one.
    const std::string text = settings_text(*contents);
    std::string_view rest = text;
    while (rest.starts_with(byte_order_mark)) rest.remove_prefix(byte_order_mark.size());
    auto settings = parse_settings(std::string(rest));
    if (!settings) return fail(settings.error());
    return std::move(settings->value);
}

Result<std::optional<fs::path>> claude_dir_override(const paths::Paths& paths) {
    auto settings = read(paths);
    if (!settings) return fail(settings.error());
    auto variables = settings->find(environment_key);
    if (variables == settings->end()) return std::nullopt;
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

Result<storage::Change> change(const paths::Paths& paths,
                               const models::PreparedSelection& selection, bool tool_search) {
    auto before = storage::read_optional(paths.vscode_settings);
    if (!before) return fail(before.error());
    auto settings = parse_settings(settings_text(*before));
    if (!settings) return fail(settings.error());
    auto variables = environment_variables(settings->value, selection, tool_search);
    if (!variables) return fail(variables.error());
    if (auto single = refuse_repeated(settings->tree); !single) return fail(single.error());

    auto& tree = settings->tree;
    if (!tree.set_property(environment_key, *variables) ||
        !tree.set_property(login_prompt_key, true)) {
        return fail(std::string(claude_config::encoding_error));
    }
    return storage::Change{paths::FileKind::ClaudeVscode, std::move(*before), tree.print()};
}

}  // namespace ferrolink::vscode_config
