// The time of one import_config for each client, from the checked selection to the
// committed files, in a test-mode home that holds the realistic client files of the
// end-to-end tests. Every iteration starts from the pre-import files, so each one
// really writes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "desktop/desktop.h"
#include "models/models.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Client;
using ferrolink::Json;
namespace desktop = ferrolink::desktop;
namespace models = ferrolink::models;
namespace paths = ferrolink::paths;

const fs::path fixtures = FERROLINK_E2E_FIXTURES;

fs::path fixture_home(Client client) {
    return fixtures / std::string(ferrolink::storage_name(client)) / "before";
}

// Puts the pre-import files back and forgets every earlier import.
void reset_home(const fs::path& home, Client client) {
    // Emptying comes first because an import may leave files the fixture lacks, and because
    // fs::copy without an overwrite option fails on a file that already exists.
    fs::remove_all(home);
    fs::create_directories(home);
    fs::copy(fixture_home(client), home, fs::copy_options::recursive);
}

// Takes the place of models::discover, so no station or network is needed. The same five ids go
// into the raw catalog, the model list and the capabilities, which keeps the three in step, and
// they cover both families.
models::Discovered discovered(Client client) {
    models::Discovered found;
    found.client = client;
    found.api_key = "sk-relay-0123456789";
    found.root = "https://relay.example.com";
    Json data = Json::array();
    for (const char* id :
         {"gpt-5.4", "gpt-5.4-mini", "claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1"}) {
        data.push_back({{"id", id}, {"object", "model"}});
        found.models.push_back({id, id});
        found.capabilities.models[id] = {};
    }
    found.raw_catalog = Json{{"object", "list"}, {"data", std::move(data)}};
    return found;
}

// The chosen ids must be among those discovered() lists, and the default among the chosen. A brace
// list of plain strings becomes a JSON array.
Json selection(Client client, const std::string& discovery_id) {
    const bool codex = ferrolink::is_codex_family(client);
    return {{"input",
             {{"discoveryId", discovery_id},
              {"selectedModels",
               codex ? Json{"gpt-5.4", "gpt-5.4-mini"}
                     : Json{"claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1"}},
              {"defaultModel", codex ? "gpt-5.4" : "claude-sonnet-4-5"}}}};
}

void import_config(benchmark::State& state) {
    // The benchmark's argument is cast straight to a Client, so the range registered below has to
    // stay within the enum's values.
    const auto client = static_cast<Client>(state.range(0));
    state.SetLabel(std::string(ferrolink::wire_name(client)));
    std::string pattern = (fs::temp_directory_path() / "ferrolink-import-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path home = pattern;
    desktop::AppState app(paths::Paths::for_home(home));
    const auto command = desktop::import_config_command();
    for (auto _ : state) {
        state.PauseTiming();
        reset_home(home, client);
        auto session = std::make_shared<const models::DiscoverySession>(
            models::DiscoverySession::create(discovered(client)));
        // The discovery id is read here, before the session is moved into the app; the arguments
        // must name the session stored for this iteration.
        const Json args = selection(client, session->discovery_id);
        if (!app.store_session(std::move(session))) std::abort();
        state.ResumeTiming();
        auto answer = command.body(app, args);
        if (!answer) {
            // Leaves the loop rather than the function, so the temporary home is still removed.
            state.SkipWithError(answer.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    fs::remove_all(home);
}

// Real time counts the waits for the disk, which CPU time would leave out.
BENCHMARK(import_config)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
