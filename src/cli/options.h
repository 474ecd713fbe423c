#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/client.h"
#include "common/result.h"

namespace ferrolink::cli {

enum class Command { Status, Models, Diff, Import, Restore };

std::optional<Command> command_from_name(std::string_view name);
std::string_view command_name(Command command);

/// A command line read but not yet acted on. The key is never among it.
struct Options {
    Command command = Command::Status;
    bool help = false;
    bool json = false;
    bool yes = false;
    bool key_stdin = false;
    bool overwrite_modified = false;
    std::optional<std::filesystem::path> home;
    std::optional<Client> client;
    std::string station;
    std::vector<std::string> models;
    std::string default_model;
    std::string tool_search = "auto";
    std::string web_search = "preserve";
    std::string artifacts = "preserve";
    std::map<std::string, std::string> roles;
};

/// Reads `args`, the words after "ferrolink": the command, then its options. A failure
/// is one line saying what is wrong, and never repeats a value that was given, since a
/// misplaced key would otherwise be printed.
Result<Options> parse_options(std::span<const std::string_view> args);

/// The --help text of the command.
std::string_view usage(Command command);

}  // namespace ferrolink::cli
