#include "codex_config/codex_config.h"

#include <algorithm>
#include <system_error>

#include "common/unicode_text.h"
#include "common/utf8.h"
#include "storage/storage.h"

namespace ferrolink::codex_config {

namespace toml = patch::toml;
namespace fs = std::filesystem;

Result<Config> read(const paths::Paths& paths) {
    Config config{
        .file = paths.target(paths::FileKind::CodexConfig), .contents = {}, .document = {}};
    auto contents = storage::read_optional(config.file);
    if (!contents) return fail(contents.error());
    // The text must move into config before the parse, which reads it from there. A missing file
    // is no failure here: the empty optional goes to the parser as it is.
    config.contents = std::move(*contents);
    auto document = toml::parse(config.file, config.contents);
    if (!document) return fail(document.error().display());
    config.document = std::move(*document);
    return config;
}

bool has_reserved_provider(const toml::Document& config) {
    const auto providers = config.get({"model_providers"});
    const auto* table = providers ? providers->as<toml::InlineTable>() : nullptr;
    if (table == nullptr) return false;
    return std::ranges::any_of(*table, [](const auto& entry) {
        return std::ranges::find(reserved_provider_names, entry.first) !=
               reserved_provider_names.end();
    });
}

std::optional<std::string> profile_refusal(const toml::Document& config) {
    const auto profile = config.get({"profile"});
    const std::string* name = profile ? profile->as<std::string>() : nullptr;
    // A profile of "  " trims to nothing and so counts as no profile.
    if (name == nullptr || trim_white_space(*name).empty()) return std::nullopt;
    return "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";
}

namespace {

constexpr std::string_view profile_suffix = ".config.toml";
constexpr std::array<std::string_view, 3> route_keys = {"model_provider", "model",
                                                        "model_catalog_json"};

bool sets_provider_address(const toml::Document& profile) {
    const auto providers = profile.get({"model_providers"});
    const auto* table = providers ? providers->as<toml::InlineTable>() : nullptr;
    if (table == nullptr) return false;
    return std::ranges::any_of(*table, [](const auto& entry) {
        const auto* provider = entry.second.template as<toml::InlineTable>();
        return provider != nullptr && std::ranges::any_of(*provider, [](const auto& member) {
                   return member.first == "base_url";
               });
    });
}

bool overrides_route(const fs::path& file) {
    auto contents = storage::read_optional(file);
    if (!contents || !*contents) return false;
    auto profile = toml::parse(file, *contents);
    if (!profile) return false;
    return sets_provider_address(*profile) ||
           std::ranges::any_of(
               route_keys, [&](std::string_view key) { return profile->get({key}).has_value(); });
}

bool profile_file_name(std::string_view name) {
    return name.size() > profile_suffix.size() && name.ends_with(profile_suffix);
}

}  // namespace

std::vector<std::string> overriding_profile_files(const paths::Paths& paths) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(paths.codex_dir, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = to_valid_utf8(entries->path().filename().native());
        if (profile_file_name(name) && overrides_route(entries->path())) names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
}

}  // namespace ferrolink::codex_config
