#include "adapter/adapter.h"
#include "adapter/codex.h"
#include "claude_config/claude_config.h"
#include "common/utf8.h"
#include "compatibility/compatibility.h"
#include "desktop_config/desktop_config.h"
#include "preview/preview.h"
#include "storage/storage.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::adapter {

namespace {

using Changes = std::vector<storage::Change>;

Result<Changes> claude_code_changes(const paths::Paths& paths,
                                    const models::PreparedSelection& selection, bool tool_search) {
    auto settings = claude_config::settings_change(paths, selection, tool_search);
    if (!settings) return fail(settings.error());
    Changes changes{std::move(*settings)};
    if (selection.client == Client::ClaudeVscode) {
        auto vscode = vscode_config::change(paths, selection, tool_search);
        if (!vscode) return fail(vscode.error());
        changes.push_back(std::move(*vscode));
    }
    return changes;
}

Result<Changes> client_changes(const paths::Paths& paths, const models::PreparedSelection& selection,
                               bool tool_search) {
    switch (selection.client) {
        case Client::Claude:
        case Client::ClaudeVscode: return claude_code_changes(paths, selection, tool_search);
        case Client::ClaudeDesktop: return desktop_config::changes(paths, selection, tool_search);
        case Client::Codex:
        case Client::CodexDesktop: return codex_changes(paths, selection);
    }
    return fail("未知客户端。");
}

}  // namespace

Json to_json(const ImportResult& result) {
    Json json = Json::object();
    json["client"] = std::string(wire_name(result.client));
    json["model"] = result.model;
    json["selectedModels"] = result.selected_models;
    json["baseUrl"] = result.base_url;
    json["changed"] = result.changed;
    json["configPath"] = result.config_path;
    json["nextSteps"] = result.next_steps;
    json["warnings"] = result.warnings;
    return json;
}

Result<PreparedImport> prepare(const paths::Paths& start_paths,
                               const models::PreparedSelection& selection, Locking locking) {
    const Client client = selection.client;
    if (auto valid = selection.options.validate(client, selection.selected_models); !valid) {
        return fail(valid.error());
    }
    auto paths = start_paths.for_client(client);
    if (!paths) return fail(paths.error());
    std::optional<storage::WriteLock> lock;
    if (locking == Locking::Hold) {
        // Held by the caller until its commit has answered, so that the preview, the
        // changes and the commit all see the same files.
        auto taken = storage::lock(*paths);
        if (!taken) return fail(taken.error());
        lock = std::move(*taken);
    }
    auto preview = capabilities::preview(*paths, selection);
    if (!preview) return fail(preview.error());
    if (preview->blocked) return fail(*preview->blocked);
    auto changes = client_changes(*paths, selection, preview->tool_search_enabled);
    if (!changes) return fail(changes.error());
    return PreparedImport{.paths = std::move(*paths),
                          .lock = std::move(lock),
                          .preview = std::move(*preview),
                          .changes = std::move(*changes)};
}

Result<ImportResult> apply(const paths::Paths& start_paths, models::PreparedSelection selection) {
    const Client client = selection.client;
    auto prepared = prepare(start_paths, selection, Locking::Hold);
    if (!prepared) return fail(prepared.error());
    auto changed = storage::commit(prepared->paths, client, std::move(prepared->changes));
    if (!changed) return fail(changed.error());
    return ImportResult{
        .client = client,
        .model = std::move(selection.default_model),
        .selected_models = std::move(selection.selected_models),
        .base_url = std::move(selection.root),
        .changed = *changed,
        .config_path = to_valid_utf8(prepared->paths.target(paths::primary_kind(client)).native()),
        .next_steps = compatibility::next_steps(client),
        .warnings = std::move(prepared->preview.warnings),
    };
}

}  // namespace ferrolink::adapter
