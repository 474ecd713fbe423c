#include <iostream>
#include <string>
#include <vector>

#include "cli/api_key.h"
#include "cli/cli.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/render.h"
#include "cli/session.h"
#include "cli/terminal.h"
#include "desktop/desktop.h"

namespace ferrolink::cli {

namespace {

int usage_error(Command command, const std::string& message) {
    const std::string name(command_name(command));
    std::cerr << "ferrolink " << name << ": " << message << " (see ferrolink " << name
              << " --help)\n";
    return exit_usage;
}

// Import and restore ask before they write, which needs someone at a terminal.
bool cannot_ask(const Options& options) {
    const bool asks = options.command == Command::Import || options.command == Command::Restore;
    return asks && !options.yes && (options.key_stdin || !stdin_is_terminal());
}

Result<Json> discover(Session& session, const Options& options, const std::string& key) {
    Spinner spinner("Fetching the models from the station");
    return session.call("discover_models",
                        Json{{"input",
                              {{"client", std::string(wire_name(*options.client))},
                               {"apiKey", key},
                               {"baseUrl", options.station}}}});
}

// What the window sends for the same ticks and choices.
Json selection_input(const Options& options, const Json& discovery) {
    return Json{{"input",
                 {{"discoveryId", discovery["discoveryId"]},
                  {"selectedModels", options.models},
                  {"defaultModel", options.default_model},
                  {"toolSearch", options.tool_search},
                  {"options",
                   {{"claudeModels", options.roles},
                    {"artifactMode", options.artifacts},
                    {"webSearch", options.web_search}}}}}};
}

int run_status(Session& session, Output& output) {
    auto status = session.call("app_status", Json::object());
    if (!status) return output.refuse(status.error());
    output.add("status", std::move(*status), print_status);
    return output.succeed();
}

int run_models(Session& session, Output& output, const Options& options, const std::string& key) {
    auto discovery = discover(session, options, key);
    if (!discovery) return output.refuse(discovery.error());
    output.add("discovery", std::move(*discovery), print_models);
    return output.succeed();
}

// diff, and import after it: discover, preview, the prepared changes, then the import.
int run_selection(Session& session, Output& output, const Options& options,
                  const std::string& key) {
    auto discovery = discover(session, options, key);
    if (!discovery) return output.refuse(discovery.error());
    const Json input = selection_input(options, *discovery);
    auto preview = session.call("preview_config", input);
    if (!preview) return output.refuse(preview.error());
    output.add("preview", std::move(*preview), print_preview);
    auto changes = session.call("preview_changes", input);
    if (!changes) return output.refuse(changes.error());
    output.add("changes", std::move(*changes), print_changes);
    if (options.command == Command::Diff) return output.succeed();
    if (!options.yes && !confirm("Write these changes?"))
        return output.refuse("Nothing was written.");
    auto imported = session.call("import_config", input);
    if (!imported) return output.refuse(imported.error());
    output.add("result", std::move(*imported), print_import_result);
    return output.succeed();
}

const Json* chosen_point(const Json& points, const Options& options, std::string& problem) {
    std::vector<const Json*> offered;
    for (const auto& point : points) {
        const bool wanted =
            !options.client || point["client"] == std::string(storage_name(*options.client));
        if (wanted && point["available"] == true) offered.push_back(&point);
    }
    if (offered.size() == 1) return offered.front();
    if (offered.empty() && options.client) {
        problem = "no restore point for " + std::string(storage_name(*options.client));
    } else if (offered.empty()) {
        problem = "no client has a restore point";
    }
    return nullptr;
}

int run_restore(Session& session, Output& output, const Options& options) {
    auto points = session.call("restore_points", Json::object());
    if (!points) return output.refuse(points.error());
    const Json listed = *points;
    output.add("points", std::move(*points), print_restore_points);
    std::string problem;
    const Json* point = chosen_point(listed, options, problem);
    if (point == nullptr && problem.empty()) {
        return usage_error(Command::Restore,
                           "several clients have restore points; choose one with --client");
    }
    if (point == nullptr) return output.refuse(problem);
    if (!options.yes &&
        !confirm("Restore the files of " + (*point)["client"].get<std::string>() + "?")) {
        return output.refuse("Nothing was restored.");
    }
    auto restored =
        session.call("restore_config", Json{{"client", (*point)["client"]},
                                            {"reviewId", (*point)["reviewId"]},
                                            {"overwriteModified", options.overwrite_modified}});
    if (!restored) return output.refuse(restored.error());
    output.add("result", std::move(*restored), print_restore_result);
    return output.succeed();
}

int run_command(const Options& options, std::string key) {
    auto start_paths = desktop::start_paths(options.home);
    if (!start_paths) {
        std::cerr << start_paths.error() << '\n';
        return exit_refused;
    }
    Session session(std::move(*start_paths));
    Output output(options.json);
    switch (options.command) {
        case Command::Status:
            return run_status(session, output);
        case Command::Models:
            return run_models(session, output, options, key);
        case Command::Diff:
        case Command::Import:
            return run_selection(session, output, options, key);
        case Command::Restore:
            return run_restore(session, output, options);
    }
    return exit_usage;
}

bool needs_key(Command command) {
    return command == Command::Models || command == Command::Diff || command == Command::Import;
}

}  // namespace

bool is_command(std::string_view word) {
    return command_from_name(word).has_value();
}

int run(int argc, char** argv) {
    std::string environment_key = take_key_from_environment();
    if (argc < 2 || !is_command(argv[1])) {
        std::cerr
            << "ferrolink: expected one of the commands status, models, diff, import, restore\n";
        return exit_usage;
    }
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const Command command = *command_from_name(words.front());
    auto options = parse_options(words);
    if (!options) return usage_error(command, options.error());
    if (options->help) {
        std::cout << usage(command);
        return exit_success;
    }
    if (cannot_ask(*options)) {
        return usage_error(
            command,
            "standard input is not a terminal to ask on; add --yes to go ahead without asking");
    }
    std::string key;
    if (needs_key(command)) {
        auto obtained = obtain_key(*options, std::move(environment_key));
        if (!obtained) return usage_error(command, obtained.error());
        key = std::move(*obtained);
    }
    return run_command(*options, std::move(key));
}

}  // namespace ferrolink::cli
