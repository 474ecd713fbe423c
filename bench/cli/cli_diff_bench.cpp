// The wall time of one whole `ferrolink diff` run, from exec to exit, for each client:
// process start, discovery at a station on 127.0.0.1, preview, prepared changes and the
// printed diff, against the realistic client files of the end-to-end tests. The target
// is under 50 ms a run. Most of a run's CPU time is the dynamic loading of libcurl and
// its dependencies; `ferrolink --version` shows that floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::testing::Station;

const fs::path fixtures = FERROLINK_E2E_FIXTURES;
const std::string binary = FERROLINK_BINARY;

struct BenchClient {
    const char* client;
    std::vector<std::string> models;
};

const std::vector<BenchClient> clients = {
    {"codex", {"gpt-5.4", "gpt-5.4-mini"}},
    {"codex-desktop", {"gpt-5.4"}},
    {"claude", {"claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1"}},
    {"claude-vscode", {"claude-sonnet-4-5", "claude-haiku-4-5"}},
    {"claude-desktop", {"claude-sonnet-4-5", "claude-opus-4-1"}},
};

struct Exit {
    int status;
    double cpu_ms;  // user and system time of the child
};

// Output to /dev/null: the terminal's speed is not ours to measure.
Exit run_quietly(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("FERROLINK_API_KEY", "sk-bench-0123456789abcdef", 1);
        std::vector<char*> argv{const_cast<char*>("ferrolink")};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

void diff(benchmark::State& state) {
    const BenchClient& c = clients[static_cast<std::size_t>(state.range(0))];
    static Station station;
    const fs::path home = fs::temp_directory_path() / ("ferrolink-bench-" + std::string(c.client));
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string storage = std::string(c.client) == "codex-desktop" ? "codex" : c.client;
    fs::copy(fixtures / storage / "before", home, fs::copy_options::recursive);
    std::vector<std::string> args{"diff",   "--home",    home.string(), "--client",
                                  c.client, "--station", station.url(), "--model"};
    args.insert(args.end(), c.models.begin(), c.models.end());
    state.SetLabel(c.client);
    double cpu_ms = 0;
    for (auto _ : state) {
        const Exit exit = run_quietly(args);
        if (exit.status != 0) {
            state.SkipWithError("ferrolink diff failed");
            break;
        }
        cpu_ms += exit.cpu_ms;
    }
    // The wall time includes waiting for a CPU on a busy machine; this does not.
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    fs::remove_all(home);
}

BENCHMARK(diff)
    ->DenseRange(0, static_cast<int>(clients.size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40)
    ->Repetitions(3)
    ->ComputeStatistics("max", [](const std::vector<double>& times) {
        return *std::max_element(times.begin(), times.end());
    });

}  // namespace

BENCHMARK_MAIN();
