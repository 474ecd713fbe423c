/*
 * Starts the program: finds the paths, builds the shared state, registers the commands, then
 * serves either the bridge or the window. For the window, the context is built on a separate
 * thread, and the event loop starts on the calling thread only once that has succeeded. Failures
 * are printed to standard error and become the exit status: 101 when the context cannot be built,
 * 1 when the paths or the window fail.
 */
#include <pthread.h>

#include <iostream>
#include <optional>
#include <string>

#include "desktop/bridge.h"
#include "desktop/desktop.h"
#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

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
    // The thread reaches this local through a raw pointer, so after a successful create the
    // function must not return before the join.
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
    // The outcome may be read only after this; until the thread replaces it, it holds a success.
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

}  // namespace

int run(const Start& start, Window& window) {
    auto found = start_paths(start.home);
    if (!found) {
        std::cerr << found.error() << '\n';
        return 1;
    }
    // Declared before the dispatcher, which refers to it and owns the workers: locals die in
    // reverse order, so the state outlives both.
    AppState state(std::move(*found));
    Dispatcher dispatcher(state);
    register_commands(dispatcher);
    if (start.bridge) {
        serve_bridge(dispatcher, std::cin, std::cout);
        return 0;
    }
    return open_window(window, dispatcher, start.window);
}

}  // namespace ferrolink::desktop
