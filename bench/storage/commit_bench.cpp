// The time of one commit of 1, 2 and 4 files of 64 KiB, lock included, as an import makes
// it, and the number of flushes to stable storage that each commit asks for. The files
// live in a fresh directory under the system's temporary directory, which must be on a
// real disk for the times to mean anything.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "storage/storage.h"
#include "storage/syscalls.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Client;
using ferrolink::paths::FileKind;
using ferrolink::paths::Paths;
namespace storage = ferrolink::storage;

int flushes = 0;

storage::Syscalls counting_syscalls() {
    storage::Syscalls calls = storage::posix_syscalls();
    calls.fsync = [](int fd) {
        ++flushes;
        static const storage::Syscalls posix = storage::posix_syscalls();
        return posix.fsync(fd);
    };
    return calls;
}

// Two contents of 64 KiB that differ in every line, so each commit really rewrites.
std::string contents(char fill) {
    std::string text;
    while (text.size() < 64 * 1024) text += std::string(63, fill) + "\n";
    return text;
}

void commit_files(benchmark::State& state) {
    const FileKind kinds[] = {FileKind::ClaudeDesktopConfig, FileKind::ClaudeThreepConfig,
                              FileKind::ClaudeDesktopProfile, FileKind::ClaudeDesktopMeta};
    const auto count = static_cast<size_t>(state.range(0));
    std::string dir = (fs::temp_directory_path() / "ferrolink-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary directory");
        return;
    }
    const Paths paths = Paths::for_home(dir);
    const std::string versions[2] = {contents('a'), contents('b')};
    storage::ScopedSyscalls seam(counting_syscalls());

    for (size_t i = 0; i < count; ++i)
        (void)storage::atomic_write(paths.target(kinds[i]), versions[1]);
    int flip = 0;
    flushes = 0;
    for (auto _ : state) {
        std::vector<storage::Change> changes;
        for (size_t i = 0; i < count; ++i)
            changes.push_back({kinds[i], versions[flip ^ 1], versions[flip]});
        auto held = storage::lock(paths);
        auto written = held ? storage::commit(paths, Client::ClaudeDesktop, std::move(changes))
                            : ferrolink::Result<bool>(false);
        if (!written || !*written) {
            state.SkipWithError(written ? "nothing written" : written.error().c_str());
            break;
        }
        flip ^= 1;
    }
    state.counters["fsyncs_per_commit"] =
        benchmark::Counter(flushes, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(count * versions[0].size()));
    fs::remove_all(dir);
}

BENCHMARK(commit_files)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
