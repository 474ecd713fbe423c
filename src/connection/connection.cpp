/*
 * Reads back, from a client's own configuration, the station address it is set to, its default
 * model and the models it offers. `read` picks one reader per client; the reader loads the file,
 * extracts a non-empty address and passes it through `root_of` before filling a `Connection`.
 * Without such an address the answer is nullopt, while missing models only leave the model fields
 * empty. Read and parse failures also end as nullopt, so a caller cannot tell a broken file from a
 * client that was never set up.
 */
#include "connection/connection.h"

#include <algorithm>
#include <string_view>

#include "codex_config/codex_config.h"
#include "models/models.h"
#include "patch/patch.h"
#include "storage/storage.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::connection {

namespace {

using paths::FileKind;

// Answers nullptr for a non-object, a missing key and a value of another type alike, so callers
// need one check. The pointer refers into `object` and is valid only while that value lives
// unchanged.
const std::string* string_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// A client file as strict JSON, as Claude Code and Claude desktop read theirs.
std::optional<Json> read_settings(const paths::fs::path& file) {
    auto contents = storage::read_optional(file);
    // The outer level is a failed read, the inner one a file without contents to give; both count
    // as no settings.
    if (!contents || !*contents) return std::nullopt;
    auto value =
        parse_json(patch::settings_text(**contents, patch::SettingsDialect::Json).document);
    // Requiring an object here lets callers use `find` and compare with `end()` without checking
    // the type again.
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// An address that cannot be normalized is reported as written rather than dropped, so the user
// still sees what the client is set to.
std::string root_of(const std::string& address) {
    auto root = models::normalize_root(address);
    return root ? *root : address;
}

// The default first, then the others in their order, each once.
std::vector<std::string> with_default(const std::optional<std::string>& model,
                                      const std::vector<std::string>& offered) {
    std::vector<std::string> models;
    // The default goes in even when the offered list lacks it: default "b" with offered {"a", "b",
    // "a"} gives {"b", "a"}.
    if (model) models.push_back(*model);
    for (const std::string& id : offered) {
        if (std::ranges::find(models, id) == models.end()) models.push_back(id);
    }
    return models;
}

// The strings of a list, or the string member `member` of its objects; other elements
// name no model.
std::vector<std::string> strings_in(const Json& list, std::string_view member = {}) {
    std::vector<std::string> strings;
    if (!list.is_array()) return strings;
    for (const Json& element : list) {
        // An empty `member` selects plain strings and skips objects; a named one does the reverse,
        // so "slug" takes "x" from {"slug": "x"} and ignores a bare "x".
        if (member.empty() && element.is_string()) strings.push_back(element.get<std::string>());
        const std::string* named = member.empty() ? nullptr : string_member(element, member);
        if (named != nullptr) strings.push_back(*named);
    }
    return strings;
}

// Copies the text out, so the result does not depend on the lifetime of `value`; a missing key and
// a non-string both give nullopt.
std::optional<std::string> toml_string(const patch::toml::Document& config,
                                       const patch::KeyPath& path) {
    const auto value = config.get(path);
    const std::string* text = value ? value->as<std::string>() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

// The slugs of the model catalog config.toml points Codex at, when it can be read.
std::vector<std::string> catalog_slugs(const patch::toml::Document& config) {
    const auto catalog_path = toml_string(config, {"model_catalog_json"});
    // An unusable catalog yields an empty list, not a failure: `read_codex` then still reports the
    // address and the configured default.
    if (!catalog_path || catalog_path->empty()) return {};
    const auto catalog = read_settings(*catalog_path);
    if (!catalog) return {};
    auto models = catalog->find("models");
    return models == catalog->end() ? std::vector<std::string>{} : strings_in(*models, "slug");
}

// Codex talks to the provider `model_provider` names; without one it uses its own.
std::optional<Connection> read_codex(const paths::Paths& paths) {
    auto config = codex_config::read(paths);
    if (!config || !config->contents) return std::nullopt;
    const auto provider = toml_string(config->document, {"model_provider"});
    if (!provider) return std::nullopt;
    // The provider's name is a path element of its own, not spliced into a dotted string, so it is
    // looked up as one key.
    const auto base_url = toml_string(config->document, {"model_providers", *provider, "base_url"});
    if (!base_url || base_url->empty()) return std::nullopt;
    auto model = toml_string(config->document, {"model"});
    return Connection{root_of(*base_url), model,
                      with_default(model, catalog_slugs(config->document))};
}

// Claude Code's default and the models its picker offers.
Connection claude_models(std::string base_url, const Json& settings) {
    const std::string* model = string_member(settings, "model");
    auto chosen = model ? std::optional(*model) : std::nullopt;
    const auto available = settings.find("availableModels");
    auto offered =
        available == settings.end() ? std::vector<std::string>{} : strings_in(*available);
    // With neither `model` nor `availableModels` set, the result carries the address alone.
    return Connection{root_of(base_url), chosen, with_default(chosen, offered)};
}

std::optional<Connection> read_claude(const paths::Paths& paths) {
    const auto settings = read_settings(paths.target(FileKind::ClaudeSettings));
    if (!settings) return std::nullopt;
    const auto env = settings->find("env");
    // `string_member` also covers an `env` that is not an object. The pointer refers into
    // `settings`, which has to outlive the call below.
    const std::string* base_url =
        env == settings->end() ? nullptr : string_member(*env, "ANTHROPIC_BASE_URL");
    if (base_url == nullptr || base_url->empty()) return std::nullopt;
    return claude_models(*base_url, *settings);
}

// VS Code hands Claude Code its station through the environment list; the models are
// those of the Claude Code settings it then reads.
std::optional<Connection> read_vscode(const paths::Paths& paths) {
    auto read = vscode_config::read(paths);
    if (!read) return std::nullopt;
    const Json& settings = read->value;
    const auto variables = settings.find("claudeCode.environmentVariables");
    if (variables == settings.end() || !variables->is_array()) return std::nullopt;
    const std::string* base_url = nullptr;
    // The loop runs to the end so that the last entry of that name decides. If its value is
    // missing or not a string, it resets `base_url` to nullptr and the client counts as
    // unconfigured, even after an earlier usable entry.
    for (const Json& variable : *variables) {
        const std::string* name = string_member(variable, "name");
        if (name != nullptr && *name == "ANTHROPIC_BASE_URL")
            base_url = string_member(variable, "value");
    }
    if (base_url == nullptr || base_url->empty()) return std::nullopt;
    const auto claude = read_settings(paths.target(FileKind::ClaudeSettings));
    // Unreadable Claude Code settings cost only the models; the empty object stands in for them
    // and the address is still reported.
    return claude_models(*base_url, claude ? *claude : Json::object());
}

std::optional<Connection> read_desktop(const paths::Paths& paths) {
    const auto profile = read_settings(paths.target(FileKind::ClaudeDesktopProfile));
    if (!profile) return std::nullopt;
    const std::string* base_url = string_member(*profile, "inferenceGatewayBaseUrl");
    if (base_url == nullptr || base_url->empty()) return std::nullopt;
    const auto listed = profile->find("inferenceModels");
    auto models = listed == profile->end() ? std::vector<std::string>{} : strings_in(*listed);
    // The app offers the first model of the list in a new chat.
    auto model = models.empty() ? std::nullopt : std::optional(models.front());
    // Unlike the other readers, this one keeps the list as written, duplicates included. `model`
    // holds its own copy of the first entry, so moving `models` does not affect it.
    return Connection{root_of(*base_url), std::move(model), std::move(models)};
}

}  // namespace

// The switch has no default case; the return after it covers a value outside the enumeration.
std::optional<Connection> read(const paths::Paths& paths, Client client) {
    switch (client) {
        case Client::Codex:
        case Client::CodexDesktop:
            return read_codex(paths);
        case Client::Claude:
            return read_claude(paths);
        case Client::ClaudeVscode:
            return read_vscode(paths);
        case Client::ClaudeDesktop:
            return read_desktop(paths);
    }
    return std::nullopt;
}

// An absent default is written as null, so the "model" key is present either way.
Json to_json(const Connection& connection) {
    Json json = Json::object();
    json["baseUrl"] = connection.base_url;
    json["model"] = connection.model ? Json(*connection.model) : Json(nullptr);
    json["models"] = connection.models;
    return json;
}

}  // namespace ferrolink::connection
