// Parse, edit and render a Codex config.toml in memory, the same job as the
// side-by-side toml_edit driver: set `model`, replace [model_providers.ferrolink]
// in place, remove [model_providers.openai].
//
//   toml_bench INPUT REPEATS [OUTPUT]
//
// The timing is side_by_side/driver.h's. The result line adds memory: the peak
// of heap bytes in use during the first edit beyond the input text, counted by
// the operator new below, and the growth of the peak resident set.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "patch/toml/toml.h"
#include "side_by_side/driver.h"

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

}  // namespace

int main(int argc, char** argv) {
    const long rss_before = peak_rss_kib();
    const auto patch = bench_edit();
    bool first = true;
    std::size_t heap_growth = 0;
    long rss_growth = 0;
    auto edit = [&](const std::string& text) -> ferrolink::bench::EditResult {
        const std::size_t heap_before = heap_in_use;
        heap_peak = heap_in_use;
        auto output = patch.apply("config.toml", text);
        if (first) {
            first = false;
            heap_growth = heap_peak - heap_before;
            rss_growth = peak_rss_kib() - rss_before;
        }
        if (!output) return std::unexpected(output.error().display());
        return std::move(*output);
    };
    return ferrolink::bench::run_driver(argc, argv, "ferrolink-patch_toml", edit, [&] {
        return " peak_heap_kib=" + std::to_string(heap_growth / 1024) +
               " peak_rss_growth_kib=" + std::to_string(rss_growth);
    });
}
