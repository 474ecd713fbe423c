// The CPU time of one restore preview (`preview_restore`, as the restore dialog and
// `ferrolink restore` ask for it) after the client rewrote every line of a Codex
// config.toml that an import had changed: the restore point planned again, both texts
// read for their secrets, and the diff of every line. For 10,000, 100,000 and 300,000
// lines, each run once in this process; CPU seconds from the process clock.
//
//   restore_preview_bench [LINES...]
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/commands.h"
#include "restore/restore.h"
#include "storage/storage.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Client;
using ferrolink::Json;
namespace desktop = ferrolink::desktop;
namespace paths = ferrolink::paths;
namespace storage = ferrolink::storage;

double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Short lines, so that 300,000 of them, and the backup record that holds them, stay under
// the 8 MiB limit.
std::string config(int lines, std::string_view spacing) {
    std::string text = "model = \"gpt-5.4\"\n";
    for (int i = 1; i < lines; ++i) {
        text += "s" + std::to_string(i) + std::string(spacing) + std::to_string(i % 10) + "\n";
    }
    return text;
}

// Answers the CPU seconds of one preview, or a negative number when it fails.
double preview_after_rewrite(int lines) {
    std::string pattern = (fs::temp_directory_path() / "ferrolink-restore-preview-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return -1;
    const fs::path home = pattern;
    const paths::Paths paths = paths::Paths::for_home(home);
    const fs::path target = paths.target(paths::FileKind::CodexConfig);
    const std::string before = config(lines, " = ");
    fs::create_directories(target.parent_path());
    if (!storage::atomic_write(target, before)) return -1;
    const std::string imported = before + "model_provider = \"ferrolink\"\n";
    if (auto committed = storage::commit(paths, Client::Codex,
                                         {{paths::FileKind::CodexConfig, before, imported}});
        !committed) {
        std::fprintf(stderr, "%s\n", committed.error().c_str());
        return -1;
    }
    if (!storage::atomic_write(target, config(lines, "=") + "model_provider = \"ferrolink\"\n"))
        return -1;
    auto planned = ferrolink::restore::plan(paths, Client::Codex);
    if (!planned) return -1;

    desktop::AppState state(paths);
    const Json args = {{"client", "codex"},
                       {"reviewId", planned->point.review_id.value_or("")},
                       {"overwriteModified", true}};
    const auto command = desktop::preview_restore_command();
    const double start = cpu_seconds();
    auto answer = command.body(state, args);
    const double spent = cpu_seconds() - start;
    fs::remove_all(home);
    if (!answer) {
        std::fprintf(stderr, "%s\n", answer.error().c_str());
        return -1;
    }
    const Json& file = (*answer)["files"][0];
    std::printf("%8d lines: %8.3f s CPU  (%zu removed, %zu added)\n", lines, spent,
                file["removed"].get<std::size_t>(), file["added"].get<std::size_t>());
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000, 300000};
    int status = 0;
    for (int lines : sizes) status |= preview_after_rewrite(lines) < 0;
    return status;
}
