// Parse, edit and render a Codex config.toml in memory, the same job as the
// peer drivers of the shared config-editor benchmark: set `model`, replace
// [model_providers.ferrolink] in place, remove [model_providers.openai].
//
//   toml_bench INPUT REPEATS [OUTPUT]
//
// One untimed warm-up (its output goes to OUTPUT for verify.py), then up to
// REPEATS timed runs, stopping after BENCH_MAX_SECONDS (default 20) once three
// ran. Prints the peers' key=value line plus memory: the peak of heap bytes in
// use during one edit beyond the input text, counted by the operator new below,
// and the growth of the peak resident set.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "patch/toml/toml.h"

namespace toml = ferrolink::patch::toml;

namespace {

std::size_t heap_in_use = 0;
std::size_t heap_peak = 0;

}  // namespace

namespace {

void* counted(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    heap_in_use += malloc_usable_size(block);
    heap_peak = std::max(heap_peak, heap_in_use);
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}

// The arena's memory resource asks for aligned blocks.
void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    return counted(std::aligned_alloc(align, (size + align - 1) / align * align));
}

void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    heap_in_use -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    operator delete(block);
}

namespace {

toml::TomlPatch bench_edit() {
    toml::TomlPatch patch;
    patch.sets = {
        {{"model"}, "bench-model-2"},
        {{"model_providers", "ferrolink"},
         toml::Table{{{"name", "ferrolink"},
                      {"base_url", "https://relay.invalid/v1"},
                      {"wire_api", "responses"},
                      {"experimental_bearer_token", "sk-bench-0123456789abcdef0123456789abcdef"},
                      {"requires_openai_auth", false},
                      {"supports_websockets", false}}}},
    };
    patch.removals = {{"model_providers", "openai"}};
    return patch;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT REPEATS [OUTPUT]\n", argv[0]);
        return 2;
    }
    const long rss_before = peak_rss_kib();
    const std::string text = read_file(argv[1]);
    const long repeats = std::strtol(argv[2], nullptr, 10);
    const char* limit = std::getenv("BENCH_MAX_SECONDS");
    const double max_seconds = limit ? std::strtod(limit, nullptr) : 20.0;
    const auto patch = bench_edit();

    const std::size_t heap_before = heap_in_use;
    heap_peak = heap_in_use;
    auto output = patch.apply(argv[1], text);
    const std::size_t heap_growth = heap_peak - heap_before;
    if (!output) {
        std::fprintf(stderr, "%s\n", output.error().display().c_str());
        return 1;
    }
    const long rss_peak = peak_rss_kib();
    if (argc > 3) std::ofstream(argv[3], std::ios::binary) << *output;

    std::vector<double> times;
    double total = 0;
    for (long i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        output = patch.apply(argv[1], text);
        const double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        times.push_back(micros);
        total += micros / 1e6;
        if (times.size() >= 3 && total > max_seconds) break;
    }
    std::ranges::sort(times);
    const std::size_t n = times.size();
    const double median = n == 0 ? 0 : n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf(
        "engine=ferrolink-patch_toml in_bytes=%zu iters=%zu median_us=%.1f min_us=%.1f "
        "out_bytes=%zu "
        "peak_heap_kib=%zu peak_rss_growth_kib=%ld\n",
        text.size(), n, median, n ? times[0] : 0.0, output->size(), heap_growth / 1024,
        rss_peak - rss_before);
    return 0;
}
