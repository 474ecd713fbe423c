/*
 * Runs the shared command line with a real window, which outlives the launch call.
 */
#include "cli/cli.h"
#include "desktop/desktop.h"
#include "window/window.h"

int main(int argc, char** argv) {
    ferrolink::window::Shell window;
    return ferrolink::cli::launch(argc, argv, [&window](const ferrolink::desktop::Start& start) {
        return ferrolink::desktop::run(start, window);
    });
}
