#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/cli.h"
#include "desktop/desktop.h"

namespace {

std::filesystem::path window_program(const char* invoked_as) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = invoked_as;
    return self.parent_path() / "ferrolink-window";
}

// Stands in for the window on the paths that never open one.
class NoWindow final : public ferrolink::desktop::Window {
  public:
    ferrolink::Result<void> build_context(const ferrolink::desktop::WindowOptions&) override {
        return ferrolink::fail("this program opens no window");
    }
    ferrolink::Result<void> run(ferrolink::desktop::Dispatcher&) override {
        return ferrolink::fail("this program opens no window");
    }
};

}  // namespace

// Loading the window's toolkit costs a fifth of a second before main even starts, so
// this program, which serves the commands, the bridge, --help and --version, does not
// link it: the window is a program of its own beside this one, given the same words.
int main(int argc, char** argv) {
    return ferrolink::cli::launch(argc, argv, [argv](const ferrolink::desktop::Start& start) {
        if (start.bridge) {
            NoWindow none;
            return ferrolink::desktop::run(start, none);
        }
        const auto program = window_program(argv[0]);
        ::execv(program.c_str(), argv);
        std::cerr << "无法启动 ferrolink：" << program.string() << ": " << std::strerror(errno)
                  << '\n';
        return 1;
    });
}
