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
    "Usage: ferrolink [--home DIR] --bridge\n"
    "       ferrolink COMMAND [OPTIONS]   (see ferrolink COMMAND --help)\n"
    "       ferrolink --help | --version\n"
    "\n"
    "Connects the AI coding clients on this machine to an API relay station.\n"
    "\n"
    "Commands, for a shell without a window:\n"
    "  status       the clients on this machine, their files, backups and warnings\n"
    "  models       the models a key can use at a station\n"
    "  diff         what an import would write, file by file, without writing\n"
    "  import       show the diff, ask, then import\n"
    "  restore      put back the files of a restore point\n"
    "\n"
    "  --bridge     serve the application's commands on standard input and output,\n"
    "               one JSON request per line: {\"id\":1,\"cmd\":\"app_status\",\"args\":{}}\n"
    "  --home DIR   use DIR as the home directory (test mode: the real client files\n"
    "               and the environment are left alone)\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

struct Options {
    bool bridge = false;
    bool help = false;
    bool version = false;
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
        } else if (arg == "--home") {
            if (i + 1 == args.size() || args[i + 1].empty()) return fail("--home needs a directory");
            options.home = std::filesystem::absolute(args[++i]);
        } else {
            return fail("unknown option: " + std::string(arg));
        }
    }
    return options;
}

int serve(const Options& options) {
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
    std::cout << usage_text;
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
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
    return serve(*options);
}

}  // namespace ferrolink::desktop
