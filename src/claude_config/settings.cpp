#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"
#include "patch/json/json.h"

namespace ferrolink::claude_config {

namespace {

using patch::KeyPath;
using patch::json::JsonPatch;

// Top-level settings that pick a provider, a credential or a model on their own;
// left in place they would override the station.
constexpr std::array<std::string_view, 13> provider_settings = {
    "apiKeyHelper",   "apiBaseUrl",          "primaryModel",   "smallFastModel", "apiKey",
    "model",          "fallbackModel",       "modelOverrides", "modelPicker",    "advisorModel",
    "awsAuthRefresh", "awsCredentialExport", "gcpAuthRefresh",
};

constexpr std::string_view model_description = "通过所选中转站调用";

bool is_provider_setting(std::string_view key) {
    return std::ranges::find(provider_settings, key) != provider_settings.end();
}

Json model_picker(const std::vector<std::string>& selected_models) {
    // Starts as an array so that an empty selection gives [] and not null.
    Json options = Json::array();
    for (const auto& id : selected_models) {
        options.push_back({{"model", id}, {"label", id}, {"description", model_description}});
    }
    return {{"replaceBuiltInOptions", true}, {"options", std::move(options)}};
}

JsonPatch settings_patch(const models::PreparedSelection& selection, bool tool_search) {
    JsonPatch patch;
    // The first scope also matches model and modelPicker, which are set again just below; they
    // would be lost if the clearing came after the sets. availableModels is in no cleared list and
    // is simply replaced.
    patch.clear_scopes = {{KeyPath{}, is_provider_setting}, {KeyPath{"env"}, is_provider_variable}};
    patch.sets = {
        {KeyPath{"model"}, selection.default_model},
        {KeyPath{"modelPicker"}, model_picker(selection.selected_models)},
        {KeyPath{"availableModels"}, selection.selected_models},
    };
    // Each variable gets a path of its own, because setting env as a whole would drop the user's
    // unrelated variables.
    for (auto& [name, value] : environment(selection, tool_search)) {
        patch.sets.push_back({KeyPath{"env", name}, value});
    }
    return patch;
}

}  // namespace

Result<Settings> read_settings(const paths::Paths& paths) {
    Settings settings{
        .file = paths.target(paths::FileKind::ClaudeSettings), .contents = {}, .value = {}};
    auto contents = storage::read_optional(settings.file);
    if (!contents) return fail(contents.error());
    settings.contents = std::move(*contents);
    const auto text = patch::settings_text(settings.contents, patch::SettingsDialect::Json);
    auto value = patch::json::read(text.document);
    if (!value) {
        return fail("Claude Code 设置不是有效 JSON（" +
                    patch::location_text(settings.file, value.error().position, text.skipped()) +
                    "），配置尚未写入。");
    }
    const auto env = value->find("env");
    if (!value->is_object() || (env != value->end() && !env->is_object())) {
        return fail("Claude Code 设置及 env 必须是 JSON 对象，未修改配置。");
    }
    settings.value = std::move(*value);
    return settings;
}

Result<storage::Change> settings_change(const Settings& settings,
                                        const models::PreparedSelection& selection,
                                        bool tool_search) {
    auto after = patch::patched_text(settings_patch(selection, tool_search), settings.file,
                                     settings.contents);
    if (!after) return fail(after.error());
    return storage::Change{paths::FileKind::ClaudeSettings, settings.contents, std::move(*after)};
}

}  // namespace ferrolink::claude_config
