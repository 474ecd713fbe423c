/*
 * Reads one client's configuration files and turns them, with a model selection, into a preview
 * that can be encoded as JSON. `read_client` comes first and its result goes to `preview`, which
 * seeds the result from the client detection and then hands it to the Claude or the Codex step.
 * The step is chosen by whether `files.codex` is set, not by the selection's client, so both must
 * be for the same client.
 */
#include "preview/preview.h"

#include "preview/steps.h"

extern char** environ;

namespace ferrolink::preview {

namespace {

std::vector<detail::EnvironmentEntry> process_environment_entries() {
    std::vector<detail::EnvironmentEntry> entries;
    // A null pointer ends the list, and `environ` itself may be null, for instance after
    // `clearenv`.
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        // The split is at the first `=`, so `A=b=c` gives the name `A` and the value `b=c`.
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

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

Surroundings Surroundings::current() {
    // The entries are passed as a function, so the variables are listed only when a step calls it,
    // while `Environment::process()` runs here.
    return {.inspect = [](const paths::Paths& paths,
                          Client client) { return compatibility::inspect(paths, client); },
            .environment = Environment::process(),
            .environment_entries = process_environment_entries};
}

Result<SetupPreview> preview(const ClientFiles& files, const models::PreparedSelection& selection,
                             const Surroundings& surroundings) {
    const auto compatibility = surroundings.inspect(files.paths, selection.client);
    SetupPreview result;
    result.warnings = compatibility.warnings;
    result.blocked = compatibility.blocked;
    if (selection.capabilities.note) result.warnings.push_back(*selection.capabilities.note);
    if (!files.codex) {
        preview_claude(result, files, selection, compatibility, surroundings);
        return result;
    }
    auto completed = preview_codex(result, files.paths, *files.codex, selection, compatibility);
    // A failure drops the warnings gathered so far; a blocking reason, by contrast, comes back
    // inside a successful result.
    if (!completed) return fail(completed.error());
    return result;
}

}  // namespace detail

std::string unsupported_route_message(const std::vector<std::string>& models) {
    return "这些模型尚不支持当前客户端的对话协议：" + detail::joined(models, "、") +
           "。请选择其他模型或客户端。";
}

Result<ClientFiles> read_client(const paths::Paths& paths, Client client) {
    ClientFiles files{.paths = paths, .codex = {}, .claude = {}, .vscode = {}};
    if (client == Client::ClaudeVscode) {
        // VS Code may name Claude Code's directory, which the other files are found by.
        auto vscode = vscode_config::read(paths);
        if (!vscode) return fail(vscode.error());
        auto claude_dir = vscode_config::claude_dir_in(*vscode);
        if (!claude_dir) return fail(claude_dir.error());
        // The reads below must use `files.paths` instead of `paths`, or they would miss the
        // directory that VS Code names.
        files.paths = paths.with_claude_dir(*claude_dir);
        // Moved only now, because `claude_dir_in` above still needed the settings.
        files.vscode = std::move(*vscode);
    }
    if (is_codex_family(client)) {
        auto codex = codex_config::read(files.paths);
        if (!codex) return fail(codex.error());
        files.codex = std::move(*codex);
    }
    if (client == Client::Claude || client == Client::ClaudeVscode) {
        auto claude = claude_config::read_settings(files.paths);
        if (!claude) return fail(claude.error());
        files.claude = std::move(*claude);
    }
    return files;
}

Result<SetupPreview> preview(const ClientFiles& files, const models::PreparedSelection& selection) {
    return detail::preview(files, selection, detail::Surroundings::current());
}

}  // namespace ferrolink::preview
