#include <utility>

#include "adapter/adapter.h"
#include "claude_config/claude_config.h"
#include "codex_config/codex_config.h"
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

Result<ClientChanges> claude_code_changes(preview::ClientFiles& files,
                                          const models::PreparedSelection& selection,
                                          bool tool_search) {
    auto settings = claude_config::settings_change(*files.claude, selection, tool_search);
    if (!settings) return fail(settings.error());
    ClientChanges changes{.changes = {std::move(*settings)}, .placed_secrets = {}};
    if (files.vscode) {
        auto vscode = vscode_config::change(std::move(*files.vscode), selection, tool_search);
        if (!vscode) return fail(vscode.error());
        changes.changes.push_back(std::move(*vscode));
    }
    return changes;
}

// Made from `files` as the operation read them; a Codex client's built catalog is
// taken out of `selection`.
Result<ClientChanges> client_changes(preview::ClientFiles& files,
                                     models::PreparedSelection& selection, bool tool_search) {
    if (files.claude) return claude_code_changes(files, selection, tool_search);
    if (files.codex) {
        auto changes = codex_config::changes(files.paths, selection,
                                             std::exchange(selection.codex_catalog, {}),
                                             std::move(*files.codex));
        if (!changes) return fail(changes.error());
        return ClientChanges{.changes = std::move(changes->changes),
                             .placed_secrets = {{.kind = paths::FileKind::CodexConfig,
                                                 .secrets = std::move(changes->config_secrets)}}};
    }
    auto changes = desktop_config::changes(files.paths, selection, tool_search);
    if (!changes) return fail(changes.error());
    return ClientChanges{.changes = std::move(*changes), .placed_secrets = {}};
}

// Everything up to the changes, with one check of the options and one reading of the
// client's files, which the preview and the changes both judge. A blocked preview ends
// it without changes, and a failure to prepare the changes becomes the preview's
// blocking reason, so that the preview shown beforehand refuses exactly what the
// import would refuse. The built Codex catalog is taken out of `selection` once the
// preview has read it: the catalog file is printed from it, and copying a station's
// widest model would cost as much as building it did.
Result<PreparedImport> prepare_or_block(const paths::Paths& start_paths,
                                        models::PreparedSelection& selection, Locking locking) {
    const Client client = selection.client;
    if (auto valid = selection.options.validate(client, selection.selected_models); !valid) {
        return fail(valid.error());
    }
    std::optional<storage::WriteLock> lock;
    if (locking == Locking::Hold) {
        // Held by the caller until its commit has answered, so that the reading, the
        // preview, the changes and the commit all see the same files. The lock lies in
        // the state directory, which every client's paths share.
        auto taken = storage::lock(start_paths);
        if (!taken) return fail(taken.error());
        lock = std::move(*taken);
    }
    auto files = preview::read_client(start_paths, client);
    if (!files) return fail(files.error());
    auto preview = preview::preview(*files, selection);
    if (!preview) return fail(preview.error());
    PreparedImport prepared{.paths = files->paths,
                            .lock = std::move(lock),
                            .preview = std::move(*preview),
                            .changes = {},
                            .placed_secrets = {}};
    if (prepared.preview.blocked) return prepared;
    auto changes = client_changes(*files, selection, prepared.preview.tool_search_enabled);
    if (changes) {
        prepared.changes = std::move(changes->changes);
        prepared.placed_secrets = std::move(changes->placed_secrets);
    } else {
        prepared.preview.blocked = std::move(changes.error());
    }
    return prepared;
}

}  // namespace

std::optional<std::string> model_refusal(Client client, std::string_view id,
                                         capabilities::State messages) {
    if (!models::is_chat_model(id)) return std::string(models::non_chat_model_message);
    if (is_codex_family(client)) return std::nullopt;
    if (client == Client::ClaudeDesktop && !desktop_config::supported_model_id(id))
        return std::string(desktop_config::unsupported_model_message);
    if (messages == capabilities::State::Unsupported)
        return preview::unsupported_route_message({std::string(id)});
    return std::nullopt;
}

bool accepts_model(Client client, std::string_view id, capabilities::State messages) {
    return !model_refusal(client, id, messages);
}

std::vector<std::optional<std::string>> model_refusals(const models::Discovered& discovered) {
    std::vector<std::optional<std::string>> refusals;
    refusals.reserve(discovered.models.size());
    for (const models::ModelChoice& model : discovered.models) {
        const auto messages = discovered.capabilities.lookup(model.id).messages.status;
        refusals.push_back(model_refusal(discovered.client, model.id, messages));
    }
    return refusals;
}

std::vector<std::optional<std::string>> model_refusals(const paths::Paths& start_paths,
                                                       const models::Discovered& discovered) {
    auto refusals = model_refusals(discovered);
    std::vector<std::string> unrefused;
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        if (!refusals[i]) unrefused.push_back(discovered.models[i].id);
    }
    if (!is_codex_family(discovered.client) || unrefused.empty()) return refusals;
    // The catalog checks read the client's files; files that fail every model alike
    // mark none of them.
    auto paths = start_paths.for_client(discovered.client);
    if (!paths) return refusals;
    auto config = codex_config::read(*paths);
    if (!config) return refusals;
    auto catalog = codex_config::model_refusals(*paths, *config, discovered, unrefused);
    if (catalog.size() != unrefused.size()) return refusals;
    auto next = catalog.begin();
    for (auto& refusal : refusals) {
        if (!refusal) refusal = std::move(*next++);
    }
    return refusals;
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

Result<PreparedImport> review(const paths::Paths& start_paths,
                              models::PreparedSelection selection) {
    return prepare_or_block(start_paths, selection, Locking::None);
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
