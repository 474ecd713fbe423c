#include <sys/stat.h>

#include <array>

#include "choices/choices.h"
#include "common/utf8.h"
#include "compatibility/compatibility.h"
#include "connection/connection.h"
#include "desktop/commands.h"
#include "storage/storage.h"

namespace ferrolink::desktop {

namespace {

constexpr std::array<Client, 5> status_order = {Client::CodexDesktop, Client::Codex,
                                                Client::ClaudeDesktop, Client::Claude,
                                                Client::ClaudeVscode};

// A symbolic link counts when it leads to a regular file.
bool regular_file_exists(const paths::fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Ours while the backup of our import stands and our last import into these files was
// for this station; the station itself is always read from the client's files.
Json connection_status(const paths::Paths& client_paths, Client client, bool has_backup,
                       const choices::Record& remembered) {
    const auto connection = connection::read(client_paths, client);
    if (!connection) return nullptr;
    const choices::Choices* last = remembered.last_import(client);
    Json json = connection::to_json(*connection);
    json["byFerrolink"] = has_backup && last != nullptr && last->base_url == connection->base_url;
    return json;
}

Json client_status(const paths::Paths& start_paths, Client client,
                   const choices::Record& remembered) {
    auto client_paths = start_paths.for_client(client);
    const paths::Paths& used = client_paths ? *client_paths : start_paths;
    auto compatibility = compatibility::inspect(used, client);
    if (!client_paths) compatibility.blocked = client_paths.error();
    const auto config = used.target(paths::primary_kind(client));

    Json status = Json::object();
    status["client"] = std::string(wire_name(client));
    // A state file that cannot be used is shown, not taken for absent: imports stop on it.
    auto has_backup = start_paths.has_backup(client);
    status["hasBackup"] = has_backup.value_or(false);
    status["pending"] = start_paths.pending(client).value_or(false);
    status["stateError"] = has_backup ? Json(nullptr) : Json(has_backup.error());
    status["configExists"] = regular_file_exists(config);
    status["configPath"] = to_valid_utf8(config.native());
    // Why the file that is there cannot be read (a directory in its place, a link);
    // without it the file would pass for one that does not exist yet.
    auto readable = storage::inspect_readable(config);
    status["configProblem"] = readable ? Json(nullptr) : Json(to_valid_utf8(readable.error()));
    status["connection"] = connection_status(used, client, has_backup.value_or(false), remembered);
    status["compatibility"] = compatibility::to_json(compatibility);
    return status;
}

Result<Json> app_status(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    const paths::Paths start_paths = state.paths;
    // The status is what every start asks for first: the place to delete what a killed
    // write of a record left, key included, before anyone looks at the state directory.
    storage::tidy_state_dir(start_paths);
    // Unreadable, it only makes no connection ours.
    const auto remembered = choices::load(start_paths).value_or(choices::Record{});
    Json clients = Json::array();
    for (Client client : status_order)
        clients.push_back(client_status(start_paths, client, remembered));
    Json status = Json::object();
    status["sandbox"] = start_paths.sandbox;
    status["clients"] = std::move(clients);
    return status;
}

}  // namespace

Command app_status_command() {
    return {.name = "app_status",
            .runs = Runs::OnWorker,
            .body = app_status,
            .fault_message = "无法检查客户端状态。"};
}

}  // namespace ferrolink::desktop
