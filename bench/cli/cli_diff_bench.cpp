// The wall time of one whole `ferrolink diff` run, from exec to exit, for each client:
// process start, discovery at a station on 127.0.0.1, preview, prepared changes and the
// printed diff, against the realistic client files of the end-to-end tests. The target
// is under 50 ms a run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

// Output to /dev/null: the terminal's speed is not ours to measure.
int run_quietly(const std::vector<std::string>& args) {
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
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    for (auto _ : state) {
        if (run_quietly(args) != 0) {
            state.SkipWithError("ferrolink diff failed");
            break;
        }
    }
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
