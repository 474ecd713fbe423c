/*
 * Runs an edit function once untimed and then repeatedly under a steady clock, and reduces the
 * times to a median and a minimum. The input stays in memory throughout, so the timed span covers
 * the edit alone. The extra fields are requested only after the loop, when the edit has gathered
 * what they report. Exit status 2 means bad usage or a file error, 1 a failed edit.
 */
#include "driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace ferrolink::bench {
namespace {

std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double max_seconds() {
    const char* limit = std::getenv("BENCH_MAX_SECONDS");
    return limit ? std::strtod(limit, nullptr) : 20.0;
}

struct Timings {
    std::size_t iterations = 0;
    double median_us = 0;
    double min_us = 0;
};

// Takes a copy because it sorts. For 4, 1, 3, 2 the median is (2 + 3) / 2 = 2.5. With no samples,
// as when REPEATS is 0 or not a number, all fields stay zero.
Timings summarize(std::vector<double> micros) {
    std::ranges::sort(micros);
    const std::size_t n = micros.size();
    if (n == 0) return {};
    const double median = n % 2 ? micros[n / 2] : (micros[n / 2 - 1] + micros[n / 2]) / 2;
    return {n, median, micros.front()};
}

}  // namespace

int run_driver(int argc, char** argv, std::string_view engine, const Edit& edit,
               const ExtraFields& extra) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT REPEATS [OUTPUT]\n", argv[0]);
        return 2;
    }
    const auto text = read_file(argv[1]);
    if (!text) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    const long repeats = std::strtol(argv[2], nullptr, 10);

    auto output = edit(*text);
    if (!output) {
        std::fprintf(stderr, "%s: %s\n", argv[0], output.error().c_str());
        return 1;
    }
    if (argc > 3 && !(std::ofstream(argv[3], std::ios::binary) << *output)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 2;
    }

    const double budget = max_seconds();
    std::vector<double> micros;
    double total_seconds = 0;
    for (long i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Assigning also frees the previous result, so that cost falls within the timed span.
        output = edit(*text);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!output) {
            std::fprintf(stderr, "%s: %s\n", argv[0], output.error().c_str());
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
        total_seconds += micros.back() / 1e6;
        // With a budget of 20 s and edits of 15 s, the loop passes the limit after the second but
        // stops after the third.
        if (micros.size() >= 3 && total_seconds > budget) break;
    }
    const Timings timings = summarize(std::move(micros));
    std::printf("engine=%.*s in_bytes=%zu iters=%zu median_us=%.1f min_us=%.1f out_bytes=%zu%s\n",
                static_cast<int>(engine.size()), engine.data(), text->size(), timings.iterations,
                timings.median_us, timings.min_us, output->size(), extra ? extra().c_str() : "");
    return 0;
}

}  // namespace ferrolink::bench
