// From a station's answers to the files an import writes, for a Codex and a Claude
// client: the discovery as discover_models runs it (the previous session dropped,
// the requests, the reading, each model's refusal, the new session), the page's response, a preview
// and an import of the first 200 models, each in CPU time of the thread that runs it, for the usual
// 5000-model catalog and then every hostile shape up to the 2 MiB cap. Each shape runs in a process
// of its own, whose peak resident memory is the last column. Target: every step under 50 ms of CPU.
// Arguments name the shapes to run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "desktop/desktop.h"
#include "models/models.h"
#include "station_shapes.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Client;
using ferrolink::Json;
using ferrolink::bench::LocalStation;
using ferrolink::bench::StationDocuments;
namespace desktop = ferrolink::desktop;
namespace models = ferrolink::models;

constexpr int repetitions = 5;
constexpr std::size_t most_selected = 200;

class TemporaryHome {
  public:
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "ferrolink-e2e-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_path = pattern;
    }
    ~TemporaryHome() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

    // Forgets every earlier import, so that each one really writes.
    void empty() const {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }

  private:
    fs::path m_path;
};

double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
    double ms;
    bool refused;  // the step answered a message
};

// The median CPU time of `repetitions` runs of `step`, `prepare` run untimed
// before each; the message of a refusal is kept.
template <class Prepare, class Step>
Timing median_ms(std::string& message, Prepare prepare, Step step) {
    std::vector<double> times;
    for (int run = 0; run < repetitions; ++run) {
        prepare();
        const double start = thread_cpu_ms();
        auto outcome = step();
        times.push_back(thread_cpu_ms() - start);
        if (!outcome) message = outcome.error();
    }
    std::ranges::sort(times);
    return {times[times.size() / 2], !message.empty()};
}

Json selection_args(const models::DiscoverySession& session) {
    Json selected = Json::array();
    for (std::size_t i = 0; i < std::min(most_selected, session.contents.models.size()); ++i) {
        selected.push_back(session.contents.models[i].id);
    }
    return {{"input",
             {{"discoveryId", session.discovery_id},
              {"selectedModels", selected},
              {"defaultModel", selected.front()}}}};
}

struct ClientRun {
    std::vector<Timing> steps;  // discovery, response, preview, import, up to a refusal
    std::string message;        // the refusal's
};

ClientRun run_client(Client client, const std::string& url) {
    ClientRun run;
    auto& steps = run.steps;
    TemporaryHome home;
    desktop::AppState app(ferrolink::paths::Paths::for_home(home.path()));
    const models::DiscoveryInput input{client, "sk-bench-0123456789", url};
    std::shared_ptr<const models::DiscoverySession> session;
    // As discover_models does it: the previous session goes first, then the
    // request, the reading, the refusals and the new session.
    steps.push_back(median_ms(
        run.message, [] {},
        [&]() -> ferrolink::Result<void> {
            if (!app.clear_session()) std::abort();
            session.reset();
            auto discovered = models::discover(input);
            if (!discovered) return ferrolink::fail(discovered.error());
            discovered->refusals = ferrolink::adapter::model_refusals(app.paths, *discovered);
            session = std::make_shared<const models::DiscoverySession>(
                models::DiscoverySession::create(std::move(*discovered)));
            return {};
        }));
    if (steps.back().refused) return run;
    steps.push_back(median_ms(
        run.message, [] {},
        [&]() -> ferrolink::Result<std::string> {
            return ferrolink::to_compact_json(session->response());
        }));

    const Json args = selection_args(*session);
    const auto preview = desktop::preview_config_command();
    const auto import = desktop::import_config_command();
    if (!app.store_session(session)) std::abort();
    steps.push_back(median_ms(
        run.message, [] {}, [&] { return preview.body(app, args); }));
    if (steps.back().refused) return run;
    steps.push_back(median_ms(
        run.message,
        [&] {
            home.empty();
            if (!app.store_session(session)) std::abort();
        },
        [&] { return import.body(app, args); }));
    return run;
}

// A refused step is marked "*"; the steps after it did not run.
void print_cells(const ClientRun& run) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < run.steps.size()) {
            std::printf(" %8.2f%c", run.steps[i].ms, run.steps[i].refused ? '*' : ' ');
        } else {
            std::printf(" %9s", "-");
        }
    }
    std::printf(" |");
}

// In a process of its own, so that the peak memory is this shape's alone. The
// messages of refused steps come back through a pipe, to follow the row.
void run_shape(const char* name, StationDocuments (*make)()) {
    std::printf("%-26s |", name);
    std::fflush(stdout);
    int messages[2];
    if (::pipe(messages) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(messages[0]);
        LocalStation station(make());
        std::string refusals;
        for (Client client : {Client::Codex, Client::Claude}) {
            const ClientRun run = run_client(client, station.url());
            print_cells(run);
            if (!run.message.empty()) {
                refusals +=
                    "    " + std::string(ferrolink::wire_name(client)) + ": " + run.message + "\n";
            }
        }
        std::fflush(stdout);
        if (::write(messages[1], refusals.data(), refusals.size()) < 0) std::_Exit(1);
        std::_Exit(0);
    }
    ::close(messages[1]);
    std::string refusals;
    char buffer[4096];
    for (ssize_t count; (count = ::read(messages[0], buffer, sizeof buffer)) > 0;)
        refusals.append(buffer, count);
    ::close(messages[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::printf(" %8.1f\n%s", static_cast<double>(usage.ru_maxrss) / 1024.0, refusals.c_str());
}

}  // namespace

// With arguments, only the shapes they name run.
int main(int argc, char** argv) {
    const std::vector<std::string> only(argv + 1, argv + argc);
    auto wanted = [&](const char* name) {
        return only.empty() || std::ranges::find(only, name) != only.end();
    };
    std::printf(
        "CPU ms per step (median of %d; * refused, with the message below), peak resident\n"
        "memory per shape\n",
        repetitions);
    std::printf("%-26s | %-39s | %-39s | %s\n", "", "codex", "claude", "max RSS");
    std::printf("%-26s |", "shape");
    for (int client = 0; client < 2; ++client) {
        std::printf(" %9s %9s %9s %9s |", "discovery", "response", "preview", "import");
    }
    std::printf(" %8s\n", "MiB");
    if (wanted("usual_5000_models"))
        run_shape("usual_5000_models", ferrolink::bench::usual_station);
    for (const auto& shape : ferrolink::bench::hostile_shapes()) {
        if (wanted(shape.name)) run_shape(shape.name, shape.make);
    }
}
