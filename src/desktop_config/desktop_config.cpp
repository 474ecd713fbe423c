/*
 * Works out what an import changes in the four JSON files of the Claude desktop app, without
 * writing them. The profile carries the gateway, the key and the models; the index lists that
 * profile and marks it as applied; two configuration files get the deployment mode and lose older
 * gateway settings. Each file's current text is read and paired with its new text, and the first
 * failure ends the whole computation, so a caller gets four changes or a message. A separate
 * lookup finds where the key stands in such files.
 */
#include "desktop_config/desktop_config.h"

#include <algorithm>
#include <array>
#include <set>

#include "common/ascii.h"
#include "patch/json/json.h"
#include "patch/json_patch/json_patch.h"

namespace ferrolink::desktop_config {

namespace {

using patch::KeyPath;
using paths::FileKind;

constexpr std::string_view profile_name = "ferrolink";
constexpr std::string_view anthropic_prefix = "anthropic/";

// Each ends in a hyphen because supported_model_id takes what follows as the version, which must
// not be empty.
constexpr std::array<std::string_view, 4> model_families = {"claude-sonnet-", "claude-opus-",
                                                            "claude-haiku-", "claude-fable-"};

// Shared by the profile, the removals and secret_ranges, so that the key is looked for under the
// very name it is written with.
constexpr std::string_view api_key_setting = "inferenceGatewayApiKey";

// An older setup kept the gateway inside "enterpriseConfig", where it would
// override the applied profile.
constexpr std::array<std::string_view, 4> enterprise_gateway_keys = {
    "inferenceProvider", "inferenceGatewayBaseUrl", api_key_setting, "inferenceGatewayAuthScheme"};

// The default first: the app offers the first model of the list in a new chat.
Json inference_models(const models::PreparedSelection& selection) {
    // With default "b" and selection a, b, c this gives b, a, c: the loop skips the default so
    // that it is not listed twice.
    Json ids = Json::array({selection.default_model});
    for (const auto& id : selection.selected_models) {
        if (id != selection.default_model) ids.push_back(id);
    }
    return ids;
}

Json profile(const models::PreparedSelection& selection, bool tool_search) {
    return {
        {"inferenceProvider", "gateway"},
        {"inferenceGatewayBaseUrl", selection.root},
        {std::string(api_key_setting), selection.api_key},
        {"inferenceGatewayAuthScheme", "bearer"},
        {"inferenceCredentialKind", "static"},
        {"modelDiscoveryEnabled", false},
        {"toolSearchEnabled", tool_search},
        {"inferenceModels", inference_models(selection)},
    };
}

// Sets each top-level member of `keys` in the file of `kind`.
Result<storage::Change> desktop_file_change(const paths::Paths& paths, FileKind kind,
                                            const Json& keys) {
    patch::json::JsonPatch patch;
    for (const auto& [key, value] : keys.items()) patch.sets.push_back({KeyPath{key}, value});
    // The profile holds its gateway settings at the top level and needs no removals. In the other
    // files only the four gateway members are named for removal, not "enterpriseConfig" as a
    // whole.
    if (kind != FileKind::ClaudeDesktopProfile) {
        for (std::string_view key : enterprise_gateway_keys) {
            patch.removals.push_back(KeyPath{"enterpriseConfig", key});
        }
    }
    const auto file = paths.target(kind);
    auto before = storage::read_optional(file);
    if (!before) return fail(before.error());
    // Patches the same text that is returned as the change's before side, so it has to run before
    // that text is moved out.
    auto after = patch::patched_text(patch, file, *before);
    if (!after) return fail(after.error());
    return storage::Change{kind, std::move(*before), std::move(*after)};
}

Result<Json> parse_index(const std::filesystem::path& file,
                         const std::optional<std::string>& contents) {
    const auto text = patch::settings_text(contents, patch::SettingsDialect::Json);
    auto index = patch::json::read(text.document);
    if (!index) {
        return fail("Claude 桌面配置不是有效 JSON（" +
                    patch::location_text(file, index.error().position, text.skipped()) +
                    "），未修改配置。");
    }
    // Valid JSON such as [] still gets this far; apply_profile looks members up by name and needs
    // an object.
    if (!index->is_object()) return fail("Claude 桌面配置格式不正确，未修改配置。");
    return std::move(*index);
}

bool is_entry(const Json& entry) {
    if (!entry.is_object()) return false;
    auto id = entry.find("id");
    return id != entry.end() && id->is_string();
}

// Only for entries that passed is_entry: a missing id must not be looked up on a const value, and
// get_ref throws on one that is not a string.
const std::string& id_of(const Json& entry) {
    return entry["id"].get_ref<const std::string&>();
}

Result<void> check_entries(const Json& entries) {
    if (!entries.is_array()) return fail("Claude 桌面配置目录的 entries 格式无效，未修改配置。");
    if (!std::ranges::all_of(entries, is_entry)) {
        return fail("Claude 桌面配置目录包含无法识别的条目，未修改配置。");
    }
    // Holds views into the entries' own strings, so the entries must not change while it is in
    // use. IDs a, b, a fail at the third; otherwise apply_profile would update just the first
    // match.
    std::set<std::string_view> seen;
    for (const auto& entry : entries) {
        if (!seen.insert(id_of(entry)).second) {
            return fail("Claude 桌面配置目录包含重复的 profile ID，请合并后再导入。");
        }
    }
    return {};
}

// Lists the profile under its name and applies it; everything else in the index stays.
Result<void> apply_profile(Json& index) {
    // Only a missing member becomes an empty list. One that is present but null is left alone and
    // refused by check_entries.
    if (!index.contains("entries")) index["entries"] = Json::array();
    Json& entries = index["entries"];
    if (auto checked = check_entries(entries); !checked) return checked;
    const std::string id(paths::desktop_profile_id);
    auto own = std::ranges::find_if(entries, [&](const Json& entry) { return id_of(entry) == id; });
    // Importing again renames the existing entry in place and keeps its other members, so repeated
    // imports add no second one.
    if (own != entries.end()) {
        (*own)["name"] = profile_name;
    } else {
        entries.push_back({{"id", id}, {"name", profile_name}});
    }
    index["appliedId"] = id;
    return {};
}

Result<storage::Change> index_change(const paths::Paths& paths) {
    const auto file = paths.target(FileKind::ClaudeDesktopMeta);
    auto before = storage::read_optional(file);
    if (!before) return fail(before.error());
    auto index = parse_index(file, *before);
    if (!index) return fail(index.error());
    if (auto applied = apply_profile(*index); !applied) return fail(applied.error());
    std::string after;
    // Renders the whole parsed index again, unlike desktop_file_change, which patches the existing
    // text.
    if (!patch::json::write(*index, {}, after)) return fail("无法生成桌面配置目录。");
    return storage::Change{FileKind::ClaudeDesktopMeta, std::move(*before), std::move(after)};
}

}  // namespace

// Case is ignored and one leading "anthropic/" is dropped: "Anthropic/Claude-Opus-4" leaves "4"
// after the family and passes. "claude-opus-" leaves nothing and fails, as does "claude-opus-4[x]"
// for its bracket.
bool supported_model_id(std::string_view id) {
    const std::string lowered = to_ascii_lower(id);
    std::string_view name = lowered;
    if (name.starts_with(anthropic_prefix)) name.remove_prefix(anthropic_prefix.size());
    return std::ranges::any_of(model_families, [&](std::string_view family) {
        if (!name.starts_with(family)) return false;
        const std::string_view rest = name.substr(family.size());
        return !rest.empty() && !rest.contains('[');
    });
}

Result<std::vector<storage::Change>> changes(const paths::Paths& paths,
                                             const models::PreparedSelection& selection,
                                             bool tool_search) {
    // Checked before any file is read, so one unsupported model refuses the whole selection.
    if (!std::ranges::all_of(selection.selected_models, supported_model_id)) {
        return fail(std::string(unsupported_model_message));
    }
    auto profile_file =
        desktop_file_change(paths, FileKind::ClaudeDesktopProfile, profile(selection, tool_search));
    if (!profile_file) return fail(profile_file.error());
    auto index = index_change(paths);
    if (!index) return fail(index.error());
    const Json deployment = {{"deploymentMode", "3p"}};
    auto threep = desktop_file_change(paths, FileKind::ClaudeThreepConfig, deployment);
    if (!threep) return fail(threep.error());
    auto app = desktop_file_change(paths, FileKind::ClaudeDesktopConfig, deployment);
    if (!app) return fail(app.error());
    std::vector<storage::Change> result;
    // The results are moved out only now that all four have succeeded, in the order profile,
    // index, then the two configuration files.
    for (auto* change : {&*profile_file, &*index, &*threep, &*app}) {
        result.push_back(std::move(*change));
    }
    return result;
}

// Looks for the key at the top level of the profile and under "enterpriseConfig" in the two
// configuration files, where text from before an import may still hold it. The index gets no path,
// as apply_profile puts no key there.
std::optional<std::vector<TextRange>> secret_ranges(FileKind kind, std::string_view text) {
    const std::string key(api_key_setting);
    std::vector<JsonPath> paths;
    if (kind == FileKind::ClaudeDesktopProfile) paths.push_back({key});
    if (kind == FileKind::ClaudeDesktopConfig || kind == FileKind::ClaudeThreepConfig) {
        paths.push_back({"enterpriseConfig", key});
    }
    return patch::locate_settings_values(text, paths);
}

}  // namespace ferrolink::desktop_config
