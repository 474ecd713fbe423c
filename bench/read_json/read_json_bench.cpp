// read_json beside RapidJSON, in one run on the same texts, each building a
// document of the whole text: a station's full-size model catalog (5000 models,
// 2 MiB) as discovery reads it, and Claude Code settings files made by the
// side-by-side benches' generator (64 KiB and 1 MiB) as a client file is read.
// RapidJSON copies the strings into its own pool; ours builds the ordered_json
// values the rest of the system works on.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/json.h"
#include "side_by_side/generated_input.h"
#include "station_shapes.h"

namespace {

namespace fs = std::filesystem;

const std::string& catalog() {
    static const std::string text = ferrolink::bench::usual_catalog();
    return text;
}

// A settings file of about `size` bytes ("64K", "1M"), generated once per run.
std::string settings(const std::string& size) {
    const fs::path file = fs::temp_directory_path() / ("ferrolink-read-json-" + size + ".json");
    if (!ferrolink::bench::generate_input("json", size, file)) {
        std::fprintf(stderr, "generate.py failed\n");
        std::abort();
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(file);
    return text;
}

const std::string& settings_64k() {
    static const std::string text = settings("64K");
    return text;
}

const std::string& settings_1m() {
    static const std::string text = settings("1M");
    return text;
}

void ours(benchmark::State& state, const std::string& (*input)()) {
    const std::string& text = input();
    for (auto _ : state) {
        auto reading = ferrolink::read_json(text, ferrolink::outside_json_syntax);
        if (!reading) {
            state.SkipWithError(std::string(reading.error().description).c_str());
            return;
        }
        benchmark::DoNotOptimize(reading->value);
        // Freeing the document is not part of reading it, for either side.
        state.PauseTiming();
        ferrolink::release(reading->value);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void rapidjson_dom(benchmark::State& state, const std::string& (*input)()) {
    const std::string& text = input();
    for (auto _ : state) {
        auto document = std::make_unique<rapidjson::Document>();
        document->Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        if (document->HasParseError()) {
            state.SkipWithError(rapidjson::GetParseError_En(document->GetParseError()));
            return;
        }
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(ours, catalog_2m, catalog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidjson_dom, catalog_2m, catalog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, settings_64k, settings_64k)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rapidjson_dom, settings_64k, settings_64k)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ours, settings_1m, settings_1m)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidjson_dom, settings_1m, settings_1m)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
