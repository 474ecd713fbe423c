#include <pthread.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "desktop/bridge.h"
#include "desktop/desktop.h"
#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

namespace {

constexpr std::string_view usage_text =
    "Usage: ferrolink [--home DIR] [--dev] [--automation]\n"
    "       ferrolink [--home DIR] --bridge\n"
    "       ferrolink COMMAND [OPTIONS]   (see ferrolink COMMAND --help)\n"
    "       ferrolink --help | --version\n"
    "\n"
    "Connects the AI coding clients on this machine to an API relay station.\n"
    "Without --bridge or a command it opens the window.\n"
    "\n"
    "Commands, for a shell without a window:\n"
    "  status        the clients on this machine, their files, backups and warnings\n"
    "  models        the models a key can use at a station\n"
    "  diff          what an import would write, file by file, without writing\n"
    "  import        show the diff, ask, then import\n"
    "  restore       put back the files of a restore point\n"
    "\n"
    "  --home DIR    use DIR as the home directory (test mode: the real client files\n"
    "                and the environment are left alone, and the page's own storage\n"
    "                lasts only until the window closes)\n"
    "  --dev         load the page from the development server at\n"
    "                http://127.0.0.1:1420 instead of the files built into the program\n"
    "  --automation  let a WebDriver session (WebKitWebDriver) drive the window\n"
    "  --bridge      serve the application's commands on standard input and output,\n"
    "                one JSON request per line: {\"id\":1,\"cmd\":\"app_status\",\"args\":{}}\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct Options {
    bool bridge = false;
    bool help = false;
    bool version = false;
    WindowOptions window;
    std::optional<std::filesystem::path> home;
};

Result<Options> parse_options(const std::vector<std::string_view>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        if (arg == "--bridge") {
            options.bridge = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--dev") {
            options.window.dev_server = true;
        } else if (arg == "--automation") {
            options.window.automation = true;
        } else if (arg == "--home") {
            if (i + 1 == args.size() || args[i + 1].empty())
                return fail("--home needs a directory");
            options.home = std::filesystem::absolute(args[++i]);
        } else {
            return fail("unknown option: " + std::string(arg));
        }
    }
    if (options.bridge && (options.window.dev_server || options.window.automation)) {
        return fail("--dev and --automation concern the window, not --bridge");
    }
    options.window.test_mode = options.home.has_value();
    return options;
}

struct ContextBuild {
    Window* window;
    const WindowOptions* options;
    Result<void> outcome;
};

void* build_context_thread(void* data) {
    auto* build = static_cast<ContextBuild*>(data);
    build->outcome = build->window->build_context(*build->options);
    return nullptr;
}

// Building the window context gets a thread of its own with a known stack size, so
// that its depth never depends on how the main thread was started. Answers the exit
// status when it fails.
std::optional<int> build_window_context(Window& window, const WindowOptions& options) {
    ContextBuild build{&window, &options, {}};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0 &&
                   pthread_attr_setstacksize(&attributes, context_stack_size) == 0 &&
                   pthread_create(&thread, &attributes, build_context_thread, &build) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        std::cerr << "unable to create thread with 8MiB stack\n";
        return 101;
    }
    pthread_join(thread, nullptr);
    if (!build.outcome) {
        std::cerr << "ferrolink: the generated application context failed during creation: "
                  << build.outcome.error() << '\n';
        return 101;
    }
    return std::nullopt;
}

int open_window(Window& window, Dispatcher& dispatcher, const WindowOptions& options) {
    if (auto failed = build_window_context(window, options)) return *failed;
    if (auto ran = window.run(dispatcher); !ran) {
        std::cerr << "无法启动 ferrolink：" << ran.error() << '\n';
        return 1;
    }
    return 0;
}

int serve(const Options& options, Window& window) {
    auto found = start_paths(options.home);
    if (!found) {
        std::cerr << found.error() << '\n';
        return 1;
    }
    AppState state(std::move(*found));
    Dispatcher dispatcher(state);
    register_commands(dispatcher);
    if (options.bridge) {
        serve_bridge(dispatcher, std::cin, std::cout);
        return 0;
    }
    return open_window(window, dispatcher, options.window);
}

}  // namespace

int run(int argc, char** argv, Window& window) {
    auto options = parse_options(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "ferrolink: " << options.error() << '\n' << usage_text;
        return 2;
    }
    if (options->help) {
        std::cout << usage_text;
        return 0;
    }
    if (options->version) {
        std::cout << "ferrolink " << version << '\n';
        return 0;
    }
    return serve(*options, window);
}

}  // namespace ferrolink::desktop
