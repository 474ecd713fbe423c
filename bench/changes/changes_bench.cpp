// The time of one preview_changes, as the page asks for it under the preview: the
// selection checked against the session, the import's changes prepared from the
// client's files, and every file's diff with its keys masked. For each client over
// the end-to-end tests' files, and for Codex over a 1 MiB config.toml made by the
// side-by-side benches' generator. The session comes from a discovery at a station on
// 127.0.0.1; the home is in test mode, so client detection runs no programs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "e2e_support.h"
#include "side_by_side/generated_input.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Json;
using ferrolink::testing::Station;
namespace desktop = ferrolink::desktop;
namespace paths = ferrolink::paths;

const fs::path fixtures = FERROLINK_E2E_FIXTURES;

constexpr std::array<const char*, 5> clients = {"codex", "codex-desktop", "claude", "claude-vscode",
                                                "claude-desktop"};

class Sandbox {
  public:
    explicit Sandbox(const std::string& storage) {
        std::string pattern = (fs::temp_directory_path() / "ferrolink-changes-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_home = pattern;
        fs::copy(fixtures / storage / "before", m_home, fs::copy_options::recursive);
    }
    ~Sandbox() { fs::remove_all(m_home); }
    const fs::path& home() const { return m_home; }

  private:
    fs::path m_home;
};

Json call(desktop::Dispatcher& dispatcher, const std::string& command, const Json& args) {
    std::promise<ferrolink::Result<Json>> answer;
    dispatcher.dispatch(command, args, [&answer](ferrolink::Result<Json> result) {
        answer.set_value(std::move(result));
    });
    auto result = answer.get_future().get();
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), result.error().c_str());
        std::abort();
    }
    return *result;
}

// Every model of the station the client's family can use, the first one the default.
Json family_models(const std::string& client, const Json& discovery) {
    const std::string family = std::string_view(client).starts_with("codex") ? "gpt-" : "claude-";
    Json ids = Json::array();
    for (const auto& model : discovery["models"]) {
        if (model["id"].get_ref<const std::string&>().starts_with(family))
            ids.push_back(model["id"]);
    }
    return ids;
}

void run(benchmark::State& state, const std::string& client, const fs::path& home) {
    static Station station;
    desktop::AppState app(paths::Paths::for_home(home));
    desktop::Dispatcher dispatcher(app, 1);
    desktop::register_commands(dispatcher);
    const Json discovery = call(dispatcher, "discover_models",
                                {{"input",
                                  {{"client", client},
                                   {"apiKey", ferrolink::testing::e2e_api_key},
                                   {"baseUrl", station.url()}}}});
    const Json models = family_models(client, discovery);
    const Json args = {{"input",
                        {{"discoveryId", discovery["discoveryId"]},
                         {"selectedModels", models},
                         {"defaultModel", models.front()}}}};
    const auto command = desktop::preview_changes_command();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto answer = command.body(app, args);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            break;
        }
        bytes = 0;
        for (const auto& file : (*answer)["files"])
            bytes += file["diff"].get_ref<const std::string&>().size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["diff_bytes"] = static_cast<double>(bytes);
}

void preview_changes(benchmark::State& state) {
    const std::string client = clients[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(client);
    Sandbox sandbox(ferrolink::testing::storage_name(client));
    run(state, client, sandbox.home());
}

void preview_changes_1mib_config(benchmark::State& state) {
    Sandbox sandbox("codex");
    if (!ferrolink::bench::generate_codex_config(state, sandbox.home() / ".codex/config.toml"))
        return;
    run(state, "codex", sandbox.home());
}

BENCHMARK(preview_changes)
    ->DenseRange(0, static_cast<int>(clients.size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(preview_changes_1mib_config)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
