/*
 * Runs the desktop entry point with a Shell as its window.
 */
#include "desktop/desktop.h"
#include "window/window.h"

int main(int argc, char** argv) {
    ferrolink::window::Shell window;
    return ferrolink::desktop::run(argc, argv, window);
}
