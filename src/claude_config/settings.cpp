#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"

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
    Json options = Json::array();
    for (const auto& id : selected_models) {
        options.push_back({{"model", id}, {"label", id}, {"description", model_description}});
    }
    return {{"replaceBuiltInOptions", true}, {"options", std::move(options)}};
}

JsonPatch settings_patch(const models::PreparedSelection& selection, bool tool_search) {
    JsonPatch patch;
    patch.clear_scopes = {{KeyPath{}, is_provider_setting}, {KeyPath{"env"}, is_provider_variable}};
    patch.sets = {
        {KeyPath{"model"}, selection.default_model},
        {KeyPath{"modelPicker"}, model_picker(selection.selected_models)},
        {KeyPath{"availableModels"}, selection.selected_models},
    };
    for (auto& [name, value] : environment(selection, tool_search)) {
        patch.sets.push_back({KeyPath{"env", name}, value});
    }
    return patch;
}

}  // namespace

Result<storage::Change> patched_change(const paths::Paths& paths, paths::FileKind kind,
                                       const JsonPatch& patch) {
    const auto file = paths.target(kind);
    auto before = storage::read_optional(file);
    if (!before) return fail(before.error());
    auto after = patch.apply(file, *before);
    // UTF-8 throughout: the patch checked the bytes it keeps and writes only valid text.
    if (!after) return fail(after.error().display());
    return storage::Change{kind, std::move(*before), std::move(*after)};
}

Result<storage::Change> settings_change(const paths::Paths& paths,
                                        const models::PreparedSelection& selection,
                                        bool tool_search) {
    return patched_change(paths, paths::FileKind::ClaudeSettings,
                          settings_patch(selection, tool_search));
}

}  // namespace ferrolink::claude_config
