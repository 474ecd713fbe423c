#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/api_key.h"
#include "cli/cli.h"
#include "cli/hints.h"
#include "cli/keys_command.h"
#include "cli/layout.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/render.h"
#include "cli/selection.h"
#include "cli/session.h"
#include "cli/switch_command.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "cli/texts.h"
#include "common/version.h"
#include "desktop/desktop.h"
#include "models/models.h"

namespace ferrolink::cli {

namespace {

// The json flag comes in on its own because a failed parse leaves no Options to read it from.
// Without a command there is no name to put into the line, so the top-level one is used.
int usage_error(std::optional<Command> command, const std::string& message, bool json) {
    const std::string line = command ? text(Text::UsageLine, {command_name(*command), message})
                                     : text(Text::UsageLineTop, {message});
    return usage_failure(line, message, json);
}

Text usage_of(std::optional<Command> command) {
    if (!command) return Text::UsageTop;
    switch (*command) {
        case Command::Status:
            return Text::UsageStatus;
        case Command::Models:
            return Text::UsageModels;
        case Command::Diff:
            return Text::UsageDiff;
        case Command::Import:
            return Text::UsageImport;
        case Command::Restore:
            return Text::UsageRestore;
        case Command::Keys:
            return Text::UsageKeys;
        case Command::Switch:
            return Text::UsageSwitch;
    }
    return Text::UsageTop;
}

// Import, switch and restore ask before they write, which needs someone at a terminal.
bool cannot_ask(const Options& options) {
    const bool asks = options.command == Command::Import || options.command == Command::Restore ||
                      options.command == Command::Switch;
    return asks && !options.yes && (options.key_stdin || !stdin_is_terminal());
}

int run_status(Session& session, Output& output) {
    auto status = session.call("app_status", Json::object());
    if (!status) return output.refuse(status.error());
    output.add("status", std::move(*status), print_status);
    return output.succeed();
}

int run_models(Session& session, Output& output, const Options& options, const std::string& key) {
    auto discovery = discover(session, options, key);
    if (!discovery) return output.interrupted(std::string(text(Text::NothingWritten)));
    if (!*discovery) return output.refuse(discovery->error());
    output.add("discovery", std::move(**discovery), print_models);
    return output.succeed();
}

void print_using_remembered(const Json& choices, const Page& page, std::string& out) {
    out += wrap(text(Text::UsingRemembered, {models_line(choices)}), page.width);
}

// The ticks of the command line, else those of the last import of the client at the
// station, said so; looked up before the station is asked, so that a missing choice
// costs no request. An address that cannot be read is left for the discovery to refuse.
Result<Json> chosen(Session& session, Output& output, const Options& options) {
    if (!options.models.empty()) return given_choices(options);
    auto record = session.call("remembered_choices", Json::object());
    if (!record) return fail(record.error());
    const auto root = models::normalize_root(options.station);
    if (!root) return fail(root.error());
    Json remembered = remembered_for(*record, *root, *options.client);
    if (remembered.is_null()) {
        return fail(text(Text::NothingRemembered, {wire_name(*options.client)}));
    }
    output.add("choices", remembered, print_using_remembered);
    return remembered;
}

// diff, and import after it: discover, preview, the prepared changes, then the import.
// People see the diff first and the preview's summary and warnings last, right above
// the question; a blocked preview shows why and prepares nothing. An import that would
// write nothing says so and asks nothing.
int run_selection(Session& session, Output& output, const Options& options,
                  const std::string& key) {
    auto choices = chosen(session, output, options);
    if (!choices) return output.refuse(choices.error());
    auto discovered = discover(session, options, key);
    if (!discovered) return output.interrupted(std::string(text(Text::NothingWritten)));
    if (!*discovered) return output.refuse(discovered->error());
    const Json* discovery = &**discovered;
    report_remembered_key(output, *discovery);
    auto refuse = [&](const std::string& message) {
        return output.refuse(message, hints_for(message, options, *discovery));
    };
    const Json input = selection_input(*choices, *discovery);
    auto preview = session.call("preview_config", input);
    if (!preview) return refuse(preview.error());
    const Json blocked = preview->value("blocked", Json());
    output.hold("preview", std::move(*preview),
                [&](const Json& shown, const Page& page, std::string& out) {
                    print_preview(shown, page, out, [&](std::string_view message) {
                        return hints_for(message, options, *discovery);
                    });
                });
    if (blocked.is_string()) return refuse(blocked.get<std::string>());
    // The diff only shows what the import will write, and the import checks everything
    // again: a diff that cannot be shown does not stop it.
    auto changes = session.call("preview_changes", input);
    if (!changes && options.command == Command::Diff) return refuse(changes.error());
    const bool in_place = changes && writes_nothing(*changes);
    output.add_paged("changes", changes ? std::move(*changes) : Json{{"error", changes.error()}},
                     print_changes);
    output.release();
    if (options.command == Command::Diff) return output.succeed();
    if (in_place) {
        output.say(text(Text::AlreadyInPlace));
    } else if (!options.yes) {
        const Answer answer = confirm(text(Text::ConfirmWrite));
        if (answer != Answer::Yes)
            return output.decline(answer, std::string(text(Text::NothingWritten)),
                                  kept_key_lines(options, *discovery));
    }
    auto imported = session.call("import_config", input);
    if (!imported) return refuse(imported.error());
    output.add("result", std::move(*imported), print_import_result);
    return output.succeed();
}

// Returns the one available point that matches, or null. Null with a problem set means there is
// none; null with the problem left empty means several, so the caller must pass an empty string
// in. Two available points and no client chosen give the second case. The pointer refers into
// points, which has to outlive it.
const Json* chosen_point(const Json& points, const Options& options, std::string& problem) {
    std::vector<const Json*> offered;
    for (const auto& point : points) {
        const bool wanted =
            !options.client || point["client"] == std::string(storage_name(*options.client));
        if (wanted && point["available"] == true) offered.push_back(&point);
    }
    if (offered.size() == 1) return offered.front();
    if (offered.empty() && options.client) {
        problem = text(Text::NoPointFor, {storage_name(*options.client)});
    } else if (offered.empty()) {
        problem = text(Text::NoPoints);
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
        return usage_error(Command::Restore, std::string(text(Text::SeveralPoints)), options.json);
    }
    if (point == nullptr) return output.refuse(problem);
    const Json arguments{{"client", (*point)["client"]},
                         {"reviewId", (*point)["reviewId"]},
                         {"overwriteModified", options.overwrite_modified}};
    auto changes = session.call("preview_restore", arguments);
    if (!changes) return output.refuse(changes.error());
    output.add_paged("changes", std::move(*changes), print_changes);
    const std::string client = (*point)["client"].get<std::string>();
    if (!options.yes) {
        const Answer answer = confirm(text(Text::ConfirmRestore, {shown(client)}));
        if (answer != Answer::Yes)
            return output.decline(answer, std::string(text(Text::NothingRestored)));
    }
    auto restored = session.call("restore_config", arguments);
    if (!restored) return output.refuse(restored.error());
    output.add("result", std::move(*restored), print_restore_result);
    return output.succeed();
}

int run_command(const Options& options, std::string key) {
    Output output(
        {.json = options.json,
         .wide = options.wide,
         // --yes asks for no one's attention; the pager would wait for it.
         .pager = (options.command == Command::Import || options.command == Command::Switch ||
                   options.command == Command::Restore) &&
                  !options.no_pager && !options.yes});
    auto start_paths = desktop::start_paths(options.home);
    if (!start_paths) return output.refuse(start_paths.error());
    Session session(std::move(*start_paths));
    switch (*options.command) {
        case Command::Status:
            return run_status(session, output);
        case Command::Models:
            return run_models(session, output, options, key);
        case Command::Diff:
        case Command::Import:
            return run_selection(session, output, options, key);
        case Command::Restore:
            return run_restore(session, output, options);
        case Command::Keys:
            return run_keys(session, output, options);
        case Command::Switch:
            return run_switch(session, output, options, key);
    }
    return exit_usage;
}

bool needs_key(const Options& options) {
    const auto command = options.command;
    const bool discovers = command == Command::Models || command == Command::Diff ||
                           command == Command::Import || command == Command::Switch;
    return discovers && !options.saved_key;
}

}  // namespace

int launch(int argc, char** argv, const std::function<int(const desktop::Start&)>& open) {
    // The key is the command line's alone: the bridge and the window never read it, and
    // the programs they start (the window's own, client detection, the web view's) must
    // not inherit it.
    std::string environment_key = take_key_from_environment();
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    // Asked for before anything was understood, so that a script gets its document
    // even for wrong usage.
    const bool json = std::ranges::find(words, "--json") != words.end();
    auto launched = parse_options(words);
    if (!launched) return usage_error(launched.error().command, launched.error().message, json);
    if (const auto* start = std::get_if<desktop::Start>(&*launched)) {
        std::string().swap(environment_key);
        return open(*start);
    }
    const Options& options = std::get<Options>(*launched);
    if (options.help) {
        std::cout << text(usage_of(options.command));
        return exit_success;
    }
    if (options.version) {
        std::cout << "ferrolink " << version << '\n';
        return exit_success;
    }
    const Command command = *options.command;
    if (cannot_ask(options)) return usage_error(command, std::string(text(Text::CannotAsk)), json);
    std::string key;
    if (needs_key(options)) {
        auto obtained = obtain_key(options, std::move(environment_key));
        if (!obtained) return usage_error(command, obtained.error(), json);
        key = std::move(*obtained);
    }
    return run_command(options, std::move(key));
}

}  // namespace ferrolink::cli
