#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "common/environment.h"
#include "desktop/desktop.h"

namespace {

// Loading the window's toolkit costs a fifth of a second before main even starts,
// so this program, which serves the commands, the bridge, --help and --version,
// does not link it: the window is a program of its own beside this one.
bool opens_window(std::span<const std::string_view> args) {
    return std::ranges::find(args, "--bridge") == args.end();
}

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

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (ferrolink::cli::handles(args)) return ferrolink::cli::run(argc, argv);
    if (!opens_window(args)) {
        NoWindow none;
        return ferrolink::desktop::run(argc, argv, none);
    }
    const auto program = window_program(argv[0]);
    ferrolink::take_environment_variable(ferrolink::api_key_variable);
    ::execv(program.c_str(), argv);
    std::cerr << "无法启动 ferrolink：" << program.string() << ": " << std::strerror(errno) << '\n';
    return 1;
}
