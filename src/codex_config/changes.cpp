#include <optional>
#include <string>

#include "codex_config/codex_config.h"
#include "common/json.h"
#include "common/utf8.h"
#include "models/models.h"
#include "patch/toml/toml.h"

namespace ferrolink::codex_config {

namespace {

namespace toml = patch::toml;
using patch::KeyPath;
using paths::FileKind;

constexpr std::string_view provider_name = "ferrolink";

std::string provider_base_url(std::string_view root) {
    return std::string(root) + "/v1";
}

std::string provider_base_url(const models::PreparedSelection& selection) {
    return provider_base_url(selection.root);
}

// A standard table under its own header, so that the key sits where users look for it.
toml::Table provider_table(const models::PreparedSelection& selection) {
    return toml::Table{{
        {"name", std::string(provider_name)},
        {"base_url", provider_base_url(selection)},
        {"wire_api", "responses"},
        {std::string(bearer_token_key), selection.api_key},
        {"requires_openai_auth", false},
        {"supports_websockets", false},
    }};
}

// Settings that would send requests to another provider or model than the one
// configured here, beginning with the tables under the names Codex keeps for itself.
std::vector<KeyPath> unconditional_removals() {
    const std::vector<KeyPath> elsewhere = {
        {"agents", "default_subagent_model"},
        {"agents", "default_subagent_reasoning_effort"},
        {"memories", "extract_model"},
        {"memories", "consolidation_model"},
        {"review_model"},
        // Owned when a catalog is written, so removed only when there is none.
        {"model_catalog_json"},
        {"openai_base_url"},
        {bearer_token_key},
        {"base_url"},
        {"wire_api"},
    };
    std::vector<KeyPath> removals;
    for (std::string_view name : reserved_provider_names) {
        removals.push_back({"model_providers", name});
    }
    removals.insert(removals.end(), elsewhere.begin(), elsewhere.end());
    return removals;
}

const Json* catalog_entry(const Json& catalog, const std::string& slug) {
    auto entries = catalog.find("models");
    if (entries == catalog.end() || !entries->is_array()) return nullptr;
    for (const Json& entry : *entries) {
        if (entry.is_object() && entry.value("slug", Json()) == slug) return &entry;
    }
    return nullptr;
}

// A TOML string reads as a JSON string and an integer as a JSON number; any
// other value names no level.
bool names_level(const toml::Value& value, const Json& effort) {
    if (const auto* text = value.as<std::string>()) return effort == Json(*text);
    if (const auto* number = value.as<std::int64_t>()) return effort == Json(*number);
    return false;
}

// A reasoning effort the default model does not offer would make Codex send a
// level the route refuses, so the setting goes.
void remove_unsupported_efforts(toml::TomlPatch& patch, const toml::Document& config,
                                const Json& catalog, const std::string& default_model) {
    const Json* entry = catalog_entry(catalog, default_model);
    if (entry == nullptr) return;
    const Json levels = entry->value("supported_reasoning_levels", Json());
    if (!levels.is_array()) return;
    for (const char* key : {"model_reasoning_effort", "plan_mode_reasoning_effort"}) {
        const auto current = config.get({key});
        if (!current) continue;
        const bool offered = std::ranges::any_of(levels, [&](const Json& level) {
            return level.is_object() && level.contains("effort") &&
                   names_level(*current, level["effort"]);
        });
        if (!offered) patch.removals.push_back({key});
    }
}

std::optional<std::string> string_at(const toml::Document& config, const KeyPath& path) {
    const auto value = config.get(path);
    if (!value || value->as<std::string>() == nullptr) return std::nullopt;
    return *value->as<std::string>();
}

// The catalog on disk holds the user's edits worth keeping only when config.toml
// still points Codex at it through this system's provider for the same station.
bool previous_catalog_is_ours(const toml::Document& config, const std::string& catalog_path,
                              std::string_view root) {
    return string_at(config, {"model_provider"}) == provider_name &&
           string_at(config, {"model_catalog_json"}) == catalog_path &&
           string_at(config, {"model_providers", "ferrolink", "base_url"}) ==
               provider_base_url(root);
}

// The files a new catalog is completed with, each read once.
struct CatalogFiles {
    std::string path;
    /// The catalog file as it is, the change's `before`.
    std::optional<std::string> previous;
    /// Whether the import carries the user's edits of `previous` over.
    bool previous_is_ours = false;
    std::optional<std::string> models_cache;

    std::optional<std::string_view> carried() const {
        if (!previous || !previous_is_ours) return std::nullopt;
        return *previous;
    }
};

Result<CatalogFiles> read_catalog_files(const paths::Paths& paths, const Config& config,
                                        std::string_view root) {
    const auto catalog_file = paths.target(FileKind::CodexCatalog);
    CatalogFiles files;
    files.path = to_valid_utf8(catalog_file.native());
    auto previous = storage::read_optional(catalog_file);
    if (!previous) return fail(previous.error());
    files.previous = std::move(*previous);
    files.previous_is_ours =
        files.previous && previous_catalog_is_ours(config.document, files.path, root);
    // Codex's own cache is only a hint: an unreadable one is as good as none.
    files.models_cache =
        storage::read_optional(paths.codex_dir / "models_cache.json").value_or(std::nullopt);
    return files;
}

// The catalog file, merged with what is on disk; `patch` learns the efforts the
// default model lacks and where the catalog lives.
Result<storage::Change> catalog_change(const paths::Paths& paths, const Config& config,
                                       const models::PreparedSelection& selection, Json built,
                                       toml::TomlPatch& patch) {
    remove_unsupported_efforts(patch, config.document, built, selection.default_model);
    auto files = read_catalog_files(paths, config, selection.root);
    if (!files) return fail(files.error());
    auto merged =
        models::merge_codex_catalog(std::move(built), files->carried(), files->models_cache);
    if (!merged) return fail(merged.error());
    patch.sets.push_back({{"model_catalog_json"}, files->path});
    return storage::Change{.kind = FileKind::CodexCatalog,
                           .before = std::move(files->previous),
                           .after = std::move(*merged)};
}

// Where an API key may be kept: every provider table's bearer token, and one left at
// the top level by an older setup.
std::vector<KeyPath> secret_paths(const toml::Document& config) {
    std::vector<KeyPath> paths{{bearer_token_key}};
    for (const std::string& name : config.keys({"model_providers"})) {
        paths.push_back({"model_providers", name, bearer_token_key});
    }
    return paths;
}

// `ranges` holds the place of each of `paths` in the text `config` stands for.
std::optional<std::vector<TextRange>> sorted_secrets(const toml::Document& config,
                                                     const std::vector<KeyPath>& paths,
                                                     std::vector<std::optional<TextRange>> ranges) {
    std::vector<TextRange> placed;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (ranges[i]) {
            placed.push_back(*ranges[i]);
        } else if (config.get(paths[i])) {
            return std::nullopt;  // a key whose text cannot be placed cannot be hidden
        }
    }
    std::ranges::sort(placed, {}, &TextRange::begin);
    return placed;
}

// The secrets of a document as it was read, in the text it was read from.
std::optional<std::vector<TextRange>> read_secrets(const toml::Document& config) {
    const auto paths = secret_paths(config);
    std::vector<std::optional<TextRange>> ranges;
    for (const KeyPath& path : paths) ranges.push_back(config.value_range(path));
    return sorted_secrets(config, paths, std::move(ranges));
}

}  // namespace

std::optional<std::vector<TextRange>> secret_ranges(std::string_view text) {
    auto config = toml::read(text);
    if (!config) return std::nullopt;
    return read_secrets(*config);
}

std::optional<std::vector<TextRange>> auth_secret_ranges(std::string_view text) {
    const std::vector<JsonPath> paths{{"OPENAI_API_KEY"}, {"tokens"}};
    return patch::locate_settings_values(text, paths);
}

Result<Changes> changes(const paths::Paths& paths, const models::PreparedSelection& selection,
                        std::optional<Json> catalog, Config config) {
    // The preview refuses the same first; this guards a caller that did not ask it.
    if (auto refusal = profile_refusal(config.document)) return fail(*refusal);
    toml::TomlPatch patch;
    patch.removals = unconditional_removals();
    auto web_search = web_search_value(selection.options, config.document);
    if (!web_search) return fail(web_search.error());
    patch.sets = {
        {{"model"}, selection.default_model},
        {{"model_provider"}, std::string(provider_name)},
        {{"web_search"}, std::move(*web_search)},
        {{"model_providers", "ferrolink"}, provider_table(selection)},
    };

    std::vector<storage::Change> changes;
    if (catalog) {
        auto change = catalog_change(paths, config, selection, std::move(*catalog), patch);
        if (!change) return fail(change.error());
        changes.push_back(std::move(*change));
    }

    // Placed before the edit, while the document still stands for the text read.
    auto before_secrets = read_secrets(config.document);
    if (auto applied = patch.apply_to(config.file, config.document); !applied) {
        return fail(applied.error().display());
    }
    const auto after_paths = secret_paths(config.document);
    auto rendering = config.document.render_placing(after_paths);
    if (!is_valid_utf8(rendering.text)) return fail(std::string(patch::encoding_error));
    auto after_secrets = sorted_secrets(config.document, after_paths, std::move(rendering.ranges));
    std::optional<ChangeSecrets> secrets;
    if (before_secrets && after_secrets) {
        secrets =
            ChangeSecrets{.before = std::move(*before_secrets), .after = std::move(*after_secrets)};
    }
    changes.push_back(storage::Change{.kind = FileKind::CodexConfig,
                                      .before = std::move(config.contents),
                                      .after = std::move(rendering.text)});
    return Changes{.changes = std::move(changes), .config_secrets = std::move(secrets)};
}

std::vector<std::optional<std::string>> model_refusals(const paths::Paths& paths,
                                                       const Config& config,
                                                       const models::Discovered& discovered,
                                                       const std::vector<std::string>& models) {
    auto files = read_catalog_files(paths, config, discovered.root);
    if (!files) return {};
    auto completion = models::CatalogCompletion::create(files->carried(), files->models_cache);
    if (!completion) return {};
    return models::codex_refusals(discovered.raw_catalog, models, *completion);
}

}  // namespace ferrolink::codex_config
