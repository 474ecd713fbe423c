/*
 * Loads config.toml into a Config and answers two questions about the parsed document, neither of
 * which goes back to the disk. Both checks take a missing value or one of another type as nothing
 * to report.
 */
#include "codex_config/codex_config.h"

#include <algorithm>

#include "common/unicode_text.h"
#include "storage/storage.h"

namespace ferrolink::codex_config {

namespace toml = patch::toml;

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

}  // namespace ferrolink::codex_config
