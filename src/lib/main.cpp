#include "cli/cli.h"
#include "desktop/desktop.h"
#include "window/window.h"

int main(int argc, char** argv) {
    if (argc > 1 && ferrolink::cli::is_command(argv[1])) return ferrolink::cli::run(argc, argv);
    ferrolink::window::Shell window;
    return ferrolink::desktop::run(argc, argv, window);
}
