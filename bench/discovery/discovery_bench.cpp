// Discovery of a full-size catalog from a local station, and the Codex catalog
// build for a full selection. Targets on this machine: discovery under 30 ms,
// the catalog build under 20 ms. Hostile shapes, from discovery to import, are
// end_to_end_bench's.
#include <benchmark/benchmark.h>

#include <optional>

#include "models/models.h"
#include "station_shapes.h"

namespace {

using ferrolink::Client;
using ferrolink::Json;
namespace models = ferrolink::models;

const std::string& shared_catalog() {
    static const std::string catalog = ferrolink::bench::usual_catalog();
    return catalog;
}

// From the request to the page's response, as discover_models does it.
void discover_catalog(benchmark::State& state, Client client) {
    ferrolink::bench::LocalStation station(
        {shared_catalog(), R"({"object":"quorvale.connect_capabilities","schema_version":1})"});
    const models::DiscoveryInput input{client, "sk-bench", station.url()};
    for (auto _ : state) {
        auto discovered = models::discover(input);
        if (!discovered || discovered->models.size() != 5000) {
            state.SkipWithError("discovery did not find the 5000 models");
            return;
        }
        std::optional session = models::DiscoverySession::create(std::move(*discovered));
        benchmark::DoNotOptimize(ferrolink::to_compact_json(session->response()));
        // Freeing the session comes after the response and is not part of it.
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["catalog_bytes"] = static_cast<double>(shared_catalog().size());
}

void BM_DiscoverCodex(benchmark::State& state) {
    discover_catalog(state, Client::Codex);
}
void BM_DiscoverClaude(benchmark::State& state) {
    discover_catalog(state, Client::Claude);
}

void BM_BuildCodexCatalog200(benchmark::State& state) {
    const Json catalog = Json::parse(shared_catalog());
    std::vector<std::string> selected;
    for (int i = 0; i < 200; ++i) selected.push_back(catalog["data"][i * 25]["id"]);
    for (auto _ : state) {
        auto built = models::build_codex_catalog(catalog, selected);
        auto text = built ? models::print_catalog(*built) : ferrolink::fail(built.error());
        if (!text) {
            state.SkipWithError(text.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(text->data());
    }
}

BENCHMARK(BM_DiscoverCodex)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DiscoverClaude)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildCodexCatalog200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
