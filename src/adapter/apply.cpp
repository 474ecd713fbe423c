#include <utility>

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

// A client's changes, with the secrets placed on the documents they were made on.
struct ClientChanges {
    Changes changes;
    std::vector<PlacedSecrets> placed_secrets;
};

Result<ClientChanges> claude_code_changes(const paths::Paths& paths,
                                          const models::PreparedSelection& selection,
                                          bool tool_search) {
    auto settings = claude_config::settings_change(paths, selection, tool_search);
    if (!settings) return fail(settings.error());
    ClientChanges changes{.changes = {std::move(*settings)}, .placed_secrets = {}};
    if (selection.client == Client::ClaudeVscode) {
        auto vscode = vscode_config::change(paths, selection, tool_search);
        if (!vscode) return fail(vscode.error());
        changes.changes.push_back(std::move(*vscode));
    }
    return changes;
}

// `codex`: config.toml as the operation read it, for a Codex client, whose built
// catalog is taken out of `selection`.
Result<ClientChanges> client_changes(const paths::Paths& paths,
                                     models::PreparedSelection& selection, bool tool_search,
                                     std::optional<codex_config::Config> codex) {
    switch (selection.client) {
        case Client::Claude:
        case Client::ClaudeVscode:
            return claude_code_changes(paths, selection, tool_search);
        case Client::ClaudeDesktop: {
            auto changes = desktop_config::changes(paths, selection, tool_search);
            if (!changes) return fail(changes.error());
            return ClientChanges{.changes = std::move(*changes), .placed_secrets = {}};
        }
        case Client::Codex:
        case Client::CodexDesktop: {
            if (!codex) break;  // read for every Codex client before the preview
            auto changes = codex_changes(
                paths, selection, std::exchange(selection.codex_catalog, {}), std::move(*codex));
            if (!changes) return fail(changes.error());
            return ClientChanges{.changes = std::move(changes->changes),
                                 .placed_secrets = {std::move(changes->config_secrets)}};
        }
    }
    return fail("未知客户端。");
}

// Everything up to the changes. A blocked preview ends it without changes, and a
// failure to prepare the changes becomes the preview's blocking reason, so that the
// preview shown beforehand refuses exactly what the import would refuse. The built
// Codex catalog is taken out of `selection` once the preview has read it: the
// catalog file is printed from it, and copying a station's widest model would cost
// as much as building it did.
Result<PreparedImport> prepare_or_block(const paths::Paths& start_paths,
                                        models::PreparedSelection& selection, Locking locking) {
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
    // Read once for the preview and the changes, so both judge the same text.
    std::optional<codex_config::Config> codex;
    if (is_codex_family(client)) {
        auto read = codex_config::read(*paths);
        if (!read) return fail(read.error());
        codex = std::move(*read);
    }
    auto preview =
        codex ? preview::preview(*paths, selection, *codex) : preview::preview(*paths, selection);
    if (!preview) return fail(preview.error());
    PreparedImport prepared{.paths = std::move(*paths),
                            .lock = std::move(lock),
                            .preview = std::move(*preview),
                            .changes = {},
                            .placed_secrets = {}};
    if (prepared.preview.blocked) return prepared;
    auto changes = client_changes(prepared.paths, selection, prepared.preview.tool_search_enabled,
                                  std::move(codex));
    if (changes) {
        prepared.changes = std::move(changes->changes);
        prepared.placed_secrets = std::move(changes->placed_secrets);
    } else {
        prepared.preview.blocked = std::move(changes.error());
    }
    return prepared;
}

}  // namespace

bool accepts_model(Client client, std::string_view id, capabilities::State messages) {
    if (!models::is_chat_model(id)) return false;
    if (is_codex_family(client)) return true;
    if (client == Client::ClaudeDesktop && !desktop_config::supported_model_id(id)) return false;
    return messages != capabilities::State::Unsupported;
}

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

Result<PreparedImport> prepare_or_refuse(const paths::Paths& start_paths,
                                         models::PreparedSelection& selection, Locking locking) {
    auto prepared = prepare_or_block(start_paths, selection, locking);
    if (prepared && prepared->preview.blocked) return fail(*prepared->preview.blocked);
    return prepared;
}

Result<PreparedImport> prepare(const paths::Paths& start_paths, models::PreparedSelection selection,
                               Locking locking) {
    return prepare_or_refuse(start_paths, selection, locking);
}

Result<preview::SetupPreview> preview(const paths::Paths& start_paths,
                                      models::PreparedSelection selection) {
    auto prepared = prepare_or_block(start_paths, selection, Locking::None);
    if (!prepared) return fail(prepared.error());
    return std::move(prepared->preview);
}

Result<ImportResult> apply(const paths::Paths& start_paths, models::PreparedSelection selection) {
    const Client client = selection.client;
    auto prepared = prepare_or_refuse(start_paths, selection, Locking::Hold);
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
