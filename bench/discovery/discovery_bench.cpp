// Discovery of a full-size catalog from a local station, and the Codex catalog
// build for a full selection. Targets on this machine: discovery under 30 ms,
// the catalog build under 20 ms. Beside the usual catalog, hostile shapes up to
// the same size cap, each of which must stay under 50 ms of CPU time.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <limits>
#include <thread>

#include "models/codex_catalog.h"
#include "models/discovery.h"
#include "models/session.h"

namespace {

using ferrolink::Client;
using ferrolink::Json;
namespace models = ferrolink::models;

constexpr std::size_t catalog_bytes = 2'097'152;
constexpr int model_count = 5000;

// A station's model list as large as a catalog may be: 5000 models with the
// members stations commonly send, some known to the built-in table.
std::string station_catalog() {
    const std::vector<std::string> known = {"gpt-5.4", "gpt-5.3-codex", "gpt-5.1", "gpt-oss-120b", "gpt-6-astra"};
    Json list = Json::array();
    for (int i = 0; i < model_count; ++i) {
        const std::string id = i < 5 ? known[i] : "relay-model-" + std::to_string(i);
        list.push_back(Json{{"id", id},
                            {"object", "model"},
                            {"created", 1712345678 + i},
                            {"owned_by", i % 2 ? "openai" : "anthropic"},
                            {"display_name", "Relay Model " + std::to_string(i)},
                            {"context_window", 128000 + i},
                            {"max_context_window", 200000 + i},
                            {"supported_endpoint_types", Json::array({"openai", "anthropic"})},
                            {"description", ""}});
    }
    // Spread the remaining bytes over the descriptions to reach the cap exactly.
    const std::size_t spare = catalog_bytes - Json{{"object", "list"}, {"data", list}}.dump().size();
    for (int i = 0; i < model_count; ++i) {
        const std::size_t share = spare / model_count + (static_cast<std::size_t>(i) < spare % model_count ? 1 : 0);
        list[i]["description"] = std::string(share, 'd');
    }
    return Json{{"object", "list"}, {"data", std::move(list)}}.dump();
}

// Appends `member(i)` for i = 0, 1, ... while the text stays within `limit` bytes,
// at most `count` times.
template <class Member>
void fill_to(std::string& text, std::size_t limit, Member member,
             int count = std::numeric_limits<int>::max()) {
    for (int i = 0; i < count; ++i) {
        const std::string next = member(i);
        if (text.size() + next.size() > limit) return;
        text += next;
    }
}

// One object with as many members as fit (about 190,000), one model first.
std::string one_huge_object() {
    std::string text = R"({"data":[{"id":"m"}])";
    fill_to(text, catalog_bytes - 1, [](int i) { return ",\"" + std::to_string(i) + "\":0"; });
    return text + "}";
}

// 5000 models of 30 members each.
std::string thirty_keys_each() {
    Json list = Json::array();
    for (int i = 0; i < model_count; ++i) {
        Json model = {{"id", "relay-model-" + std::to_string(i)}};
        for (int k = 1; k < 30; ++k) model["f" + std::to_string(k)] = i + k;
        list.push_back(std::move(model));
    }
    return Json{{"data", std::move(list)}}.dump();
}

// Ten models whose descriptions fill the body, with an escape every 64 bytes.
std::string long_strings() {
    constexpr int models = 10;
    const std::size_t share = (catalog_bytes - 400) / models;
    std::string description;
    while (description.size() + 70 < share) description += std::string(64, 'd') + "\\u00e9";
    std::string text = R"({"data":[)";
    for (int i = 0; i < models; ++i) {
        text += (i ? "," : "") + std::string(R"({"id":"long-)") + std::to_string(i) +
                R"(","description":")" + description + "\"}";
    }
    return text + "]}";
}

// Up to `models` models, as many as fit, each holding arrays nested as deep as a
// document may go.
std::string deeply_nested_models(int models) {
    const std::size_t depth = ferrolink::max_json_depth - 3;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    std::string text = R"({"data":[)";
    fill_to(
        text, catalog_bytes - 2,
        [&](int i) {
            return (i ? "," : "") + std::string(R"({"id":"deep-)") + std::to_string(i) + R"(","x":)" +
                   nested + "}";
        },
        models);
    return text + "]}";
}

std::string deep_nesting() { return deeply_nested_models(std::numeric_limits<int>::max()); }

// The costliest shape discovery still reads: deep models of 511 values each, as
// many as stay under the 250,000 values it allows a document.
std::string deep_nesting_within_budget() { return deeply_nested_models(250'000 / 511); }

// One model, then as many empty arrays as fit: the most containers a body can hold.
std::string tiny_containers() {
    std::string text = R"({"data":[{"id":"m"})";
    fill_to(text, catalog_bytes - 2, [](int) { return ",[]"; });
    return text + "]}";
}

// One model, then as many empty strings as fit: the most strings a body can hold.
std::string tiny_strings() {
    std::string text = R"({"data":[{"id":"m"})";
    fill_to(text, catalog_bytes - 2, [](int) { return R"(,"")"; });
    return text + "]}";
}

class LocalStation {
public:
    explicit LocalStation(std::string catalog) : m_catalog(std::move(catalog)) {
        m_server.Get("/v1/models", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_catalog, "application/json");
        });
        m_server.Get("/v1/brennic/connect", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"object":"quorvale.connect_capabilities","schema_version":1})",
                                 "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~LocalStation() {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_catalog;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

const std::string& shared_catalog() {
    static const std::string catalog = station_catalog();
    return catalog;
}

// The number of models a discovery finds, or nothing when it must refuse the body
// as not a usable catalog.
using ExpectedModels = std::optional<std::size_t>;
constexpr ExpectedModels refused = std::nullopt;

bool ends_as_expected(const ferrolink::Result<models::Discovered>& discovered, ExpectedModels expected) {
    if (!expected) return !discovered && discovered.error() == "API 返回的模型目录不是有效 JSON。";
    return discovered && discovered->models.size() == *expected;
}

// From the request to the page's response, as discover_models does it.
void discover_catalog(benchmark::State& state, Client client, const std::string& catalog,
                      ExpectedModels expected_models) {
    LocalStation station(catalog);
    const models::DiscoveryInput input{client, "sk-bench", station.url()};
    for (auto _ : state) {
        auto discovered = models::discover(input);
        if (!ends_as_expected(discovered, expected_models)) {
            state.SkipWithError("discovery did not end as expected");
            return;
        }
        if (!discovered) continue;
        auto session = models::DiscoverySession::create(std::move(*discovered));
        benchmark::DoNotOptimize(ferrolink::to_compact_json(session.response()));
        // Freeing the session comes after the response and is not part of it.
        state.PauseTiming();
        session = {};
        state.ResumeTiming();
    }
    state.counters["catalog_bytes"] = static_cast<double>(catalog.size());
    state.counters["refused"] = expected_models ? 0 : 1;
}

void BM_DiscoverCodex(benchmark::State& state) {
    discover_catalog(state, Client::Codex, shared_catalog(), model_count);
}
void BM_DiscoverClaude(benchmark::State& state) {
    discover_catalog(state, Client::Claude, shared_catalog(), model_count);
}

struct HostileShape {
    const char* name;
    std::string (*make)();
    bool refused;  // costs too much to read and is answered as an invalid catalog
};

// Every shape gives each model one "id" member and uses the key nowhere else.
std::size_t count_ids(const std::string& catalog) {
    std::size_t count = 0;
    for (auto at = catalog.find(R"("id":)"); at != std::string::npos; at = catalog.find(R"("id":)", at + 1))
        ++count;
    return count;
}

void BM_BuildCodexCatalog200(benchmark::State& state) {
    const Json catalog = Json::parse(shared_catalog());
    std::vector<std::string> selected;
    for (int i = 0; i < 200; ++i) selected.push_back(catalog["data"][i * 25]["id"]);
    for (auto _ : state) {
        auto built = models::build_codex_catalog(catalog, selected);
        if (!built) {
            state.SkipWithError(built.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(built->data());
    }
}

BENCHMARK(BM_DiscoverCodex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each registered as BM_DiscoverCodex/<shape>, printed right after the usual catalog
// so that the CPU times stand side by side.
const bool hostile_shapes_registered = [] {
    static const HostileShape shapes[] = {
        {"one_huge_object", one_huge_object, false},
        {"5000_models_of_30_keys", thirty_keys_each, false},
        {"long_strings", long_strings, false},
        {"deep_nesting", deep_nesting, true},
        {"deep_nesting_within_budget", deep_nesting_within_budget, false},
        {"tiny_containers", tiny_containers, true},
        {"tiny_strings", tiny_strings, true},
    };
    for (const HostileShape& shape : shapes) {
        benchmark::RegisterBenchmark(
            (std::string("BM_DiscoverCodex/") + shape.name).c_str(),
            [&shape](benchmark::State& state) {
                const std::string catalog = shape.make();
                discover_catalog(state, Client::Codex, catalog, shape.refused ? refused : count_ids(catalog));
            })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    return true;
}();

BENCHMARK(BM_DiscoverClaude)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildCodexCatalog200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
