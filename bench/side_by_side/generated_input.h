#pragma once

// The side-by-side benches' generated inputs (generate.py), for the Google Benchmark
// programs that time the same shapes. The program defines FERROLINK_BENCH_GENERATOR,
// the generator's path.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ferrolink::bench {

/// Writes the generated input of `kind` ("toml", "json", "jsonc") just under `size`
/// ("64K", "1M") to `file`; false when the generator fails.
inline bool generate_input(const std::string& kind, const std::string& size,
                           const std::filesystem::path& file) {
    const std::string command = std::string("/usr/bin/python3 ") + FERROLINK_BENCH_GENERATOR + " " +
                                kind + " --size " + size + " --seed 1 -o " + file.string() +
                                " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

/// Writes a generated 1 MiB Codex config.toml to `file` and labels `state` with its
/// size; false, with `state` skipped, when the generator fails.
inline bool generate_codex_config(benchmark::State& state, const std::filesystem::path& file) {
    if (!generate_input("toml", "1M", file)) {
        state.SkipWithError("generate.py failed");
        return false;
    }
    state.SetLabel("codex, config.toml " + std::to_string(std::filesystem::file_size(file)) +
                   " bytes");
    return true;
}

}  // namespace ferrolink::bench
