#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/client.h"
#include "desktop/desktop.h"

namespace ferrolink::cli {

enum class Command { Status, Models, Diff, Import, Restore, Keys, Switch };

std::optional<Command> command_from_name(std::string_view name);
std::string_view command_name(Command command);

/// A command line read but not yet acted on. The key is never among it.
struct Options {
    /// None for the program's own --help and --version.
    std::optional<Command> command;
    bool help = false;
    bool version = false;
    /// The options of the window and the bridge, read before a launch tells them apart.
    bool bridge = false;
    bool dev_server = false;
    bool automation = false;
    bool json = false;
    bool wide = false;
    bool no_pager = false;
    bool yes = false;
    bool key_stdin = false;
    bool overwrite_modified = false;
    /// Use the key kept in the system keyring for the station (--saved-key).
    bool saved_key = false;
    /// Keep the typed key in the system keyring once the station accepts it (--remember-key).
    bool remember_key = false;
    /// What `keys` does: "list" or "forget".
    std::string keys_action;
    std::optional<std::filesystem::path> home;
    std::optional<Client> client;
    /// Every --client given, in order (`switch` takes several).
    std::vector<Client> clients;
    std::string station;
    std::vector<std::string> models;
    std::string default_model;
    std::string tool_search = "auto";
    std::string web_search = "preserve";
    std::string artifacts = "preserve";
    std::map<std::string, std::string> roles;
    /// One of --default, --role, --tool-search, --web-search or --artifacts was given.
    bool selection_options = false;
};

/// Wrong usage: one line saying what is wrong, for the command when one was named.
struct UsageError {
    std::optional<Command> command;
    std::string message;
};

/// What a command line launches: a command or the program's own --help or --version,
/// which the command line answers, or the window or the bridge.
using Launch = std::variant<Options, desktop::Start>;

/// Reads `args`, the words after "ferrolink", once for every face: the command and its
/// options, which may also come before it (one value each there), or the options of the
/// window and the bridge. A failure never repeats a value that
/// was given, nor an unknown argument whole, since a misplaced key would otherwise be
/// printed: it names the option (up to "="), or the argument's position; a misspelt
/// command, option, client or mode gets the nearest correct one suggested.
std::expected<Launch, UsageError> parse_options(std::span<const std::string_view> args);

}  // namespace ferrolink::cli
