#include <pthread.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.h"
#include "desktop/bridge.h"
#include "desktop/desktop.h"
#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// The window's and the bridge's options. The command line (ferrolink's own --help,
// --version and commands) reads them first and reports wrong usage, so that what
// reaches here has been checked; a mistake is still named only by its position,
// since an argument may be a misplaced key.
struct Options {
    bool bridge = false;
    WindowOptions window;
    std::optional<std::filesystem::path> home;
};

Result<Options> parse_options(const std::vector<std::string_view>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        if (arg == "--bridge") {
            options.bridge = true;
        } else if (arg == "--dev") {
            options.window.dev_server = true;
        } else if (arg == "--automation") {
            options.window.automation = true;
        } else if (arg == "--home") {
            if (i + 1 == args.size() || args[i + 1].empty())
                return fail("--home needs a directory");
            options.home = std::filesystem::absolute(args[++i]);
        } else {
            return fail("unexpected argument in position " + std::to_string(i + 1));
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
    // The key is the command line's; the bridge and the window never read it, and the
    // programs they start (client detection, the web view's own) must not inherit it.
    take_environment_variable(api_key_variable);
    auto options = parse_options(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "ferrolink: " << options.error() << " (see ferrolink --help)\n";
        return 2;
    }
    return serve(*options, window);
}

}  // namespace ferrolink::desktop
