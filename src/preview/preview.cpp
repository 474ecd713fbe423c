#include "preview/preview.h"

#include "preview/steps.h"

extern char** environ;

namespace ferrolink::preview {

namespace {

std::vector<detail::EnvironmentEntry> process_environment_entries() {
    std::vector<detail::EnvironmentEntry> entries;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            entries.push_back({std::string(text), {}});
        } else {
            entries.push_back(
                {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
        }
    }
    return entries;
}

}  // namespace

Json to_json(const SetupPreview& preview) {
    Json encoded = Json::object();
    encoded["toolSearchEnabled"] = preview.tool_search_enabled;
    encoded["toolSearchState"] = std::string(wire_name(preview.tool_search_state));
    encoded["summary"] = preview.summary;
    encoded["warnings"] = preview.warnings;
    encoded["blocked"] = preview.blocked ? Json(*preview.blocked) : Json();
    encoded["details"] = preview.details;
    return encoded;
}

namespace detail {

namespace {

Result<void> continue_codex(SetupPreview& result, const paths::Paths& paths,
                            const models::PreparedSelection& selection,
                            const compatibility::Compatibility& compatibility,
                            const codex_config::Config* codex) {
    if (codex != nullptr) return preview_codex(result, paths, *codex, selection, compatibility);
    auto read = codex_config::read(paths);
    if (!read) return fail(read.error());
    return preview_codex(result, paths, *read, selection, compatibility);
}

}  // namespace

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

Surroundings Surroundings::current() {
    return {.inspect = [](const paths::Paths& paths,
                          Client client) { return compatibility::inspect(paths, client); },
            .environment = Environment::process(),
            .environment_entries = process_environment_entries};
}

Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const Surroundings& surroundings, const codex_config::Config* codex) {
    if (auto valid = selection.options.validate(selection.client, selection.selected_models);
        !valid) {
        return fail(valid.error());
    }
    auto client_paths = paths.for_client(selection.client);
    if (!client_paths) return fail(client_paths.error());
    const auto compatibility = surroundings.inspect(*client_paths, selection.client);
    SetupPreview result;
    result.warnings = compatibility.warnings;
    result.blocked = compatibility.blocked;
    if (selection.capabilities.note) result.warnings.push_back(*selection.capabilities.note);
    const auto completed =
        is_codex_family(selection.client)
            ? continue_codex(result, *client_paths, selection, compatibility, codex)
            : preview_claude(result, *client_paths, selection, compatibility, surroundings);
    if (!completed) return fail(completed.error());
    return result;
}

}  // namespace detail

std::string unsupported_route_message(const std::vector<std::string>& models) {
    return "这些模型尚不支持当前客户端的对话协议：" + detail::joined(models, "、") +
           "。请选择其他模型或客户端。";
}

Result<SetupPreview> preview(const paths::Paths& paths,
                             const models::PreparedSelection& selection) {
    return detail::preview(paths, selection, detail::Surroundings::current());
}

Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const codex_config::Config& codex) {
    return detail::preview(paths, selection, detail::Surroundings::current(), &codex);
}

}  // namespace ferrolink::preview
