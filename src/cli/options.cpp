#include "cli/options.h"

#include <algorithm>
#include <array>

#include "setup_options/setup_options.h"

namespace ferrolink::cli {

namespace {

constexpr std::array<std::pair<std::string_view, Command>, 5> command_names = {{
    {"status", Command::Status},
    {"models", Command::Models},
    {"diff", Command::Diff},
    {"import", Command::Import},
    {"restore", Command::Restore},
}};

using CommandSet = unsigned;
constexpr CommandSet bit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
constexpr CommandSet all = bit(Command::Status) | bit(Command::Models) | bit(Command::Diff) |
                           bit(Command::Import) | bit(Command::Restore);
constexpr CommandSet with_station =
    bit(Command::Models) | bit(Command::Diff) | bit(Command::Import);
constexpr CommandSet with_selection = bit(Command::Diff) | bit(Command::Import);
constexpr CommandSet confirming = bit(Command::Import) | bit(Command::Restore);

enum class Arity { Flag, One, Many };

struct OptionRule {
    std::string_view name;
    Arity arity;
    CommandSet commands;
    /// Stores one value (nothing for a flag); a failure is the problem with it.
    Result<void> (*store)(Options&, std::string_view value);
};

Result<void> store_client(Options& options, std::string_view value) {
    auto client = client_from_wire(value);
    if (!client) {
        return fail(
            "unknown client; use one of codex, codex-desktop, claude, claude-desktop, "
            "claude-vscode");
    }
    options.client = *client;
    return {};
}

template <auto from_wire>
Result<void> check_mode(std::string_view value, std::string_view option, std::string_view choices) {
    if (!from_wire(value))
        return fail("unknown value for " + std::string(option) + "; use one of " +
                    std::string(choices));
    return {};
}

Result<void> store_role(Options& options, std::string_view value) {
    const auto equals = value.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size()) {
        return fail("--role takes ROLE=MODEL, e.g. --role haiku=claude-haiku-4-5");
    }
    options.roles[std::string(value.substr(0, equals))] = std::string(value.substr(equals + 1));
    return {};
}

template <bool Options::*flag>
Result<void> set_flag(Options& options, std::string_view) {
    options.*flag = true;
    return {};
}

template <std::string Options::*field>
Result<void> set_text(Options& options, std::string_view value) {
    options.*field = value;
    return {};
}

Result<void> set_home(Options& options, std::string_view value) {
    options.home = std::filesystem::absolute(value);
    return {};
}

Result<void> add_model(Options& options, std::string_view value) {
    options.models.emplace_back(value);
    return {};
}

const std::array<OptionRule, 16> option_rules = {{
    {"--help", Arity::Flag, all, set_flag<&Options::help>},
    {"-h", Arity::Flag, all, set_flag<&Options::help>},
    {"--json", Arity::Flag, all, set_flag<&Options::json>},
    {"--home", Arity::One, all, set_home},
    {"--client", Arity::One, with_station | bit(Command::Restore), store_client},
    {"--station", Arity::One, with_station, set_text<&Options::station>},
    {"--key-stdin", Arity::Flag, with_station, set_flag<&Options::key_stdin>},
    {"--model", Arity::Many, with_selection, add_model},
    {"--default", Arity::One, with_selection, set_text<&Options::default_model>},
    {"--tool-search", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         o.tool_search = v;
         return check_mode<setup_options::tool_search_from_wire>(v, "--tool-search",
                                                                 "auto, disabled, enabled");
     }},
    {"--web-search", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         o.web_search = v;
         return check_mode<setup_options::web_search_from_wire>(v, "--web-search",
                                                                "preserve, disabled, cached, live");
     }},
    {"--artifacts", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         o.artifacts = v;
         return check_mode<setup_options::artifact_from_wire>(v, "--artifacts",
                                                              "preserve, disabled, enabled");
     }},
    {"--role", Arity::Many, with_selection, store_role},
    {"--yes", Arity::Flag, confirming, set_flag<&Options::yes>},
    {"-y", Arity::Flag, confirming, set_flag<&Options::yes>},
    {"--overwrite-modified", Arity::Flag, bit(Command::Restore),
     set_flag<&Options::overwrite_modified>},
}};

// Options under which people expect to pass a key. Refused by name, so that the
// message can say why instead of calling them unknown.
constexpr std::array<std::string_view, 7> key_option_names = {
    "--key", "--api-key", "--apikey", "--api_key", "--token", "--api-token", "-k"};

const OptionRule* find_option(std::string_view name) {
    auto found = std::ranges::find(option_rules, name, &OptionRule::name);
    return found == option_rules.end() ? nullptr : &*found;
}

bool is_option(std::string_view word) {
    return word.size() > 1 && word.starts_with('-');
}

// Missing values and the like, checked once everything was read.
Result<void> check_complete(const Options& options) {
    if (options.help) return {};
    const CommandSet command = bit(options.command);
    if ((command & with_station) && !options.client) return fail("missing --client CLIENT");
    if ((command & with_station) && options.station.empty()) return fail("missing --station URL");
    if ((command & with_selection) && options.models.empty())
        return fail("missing --model ID (at least one)");
    return {};
}

class Reader {
  public:
    Reader(std::span<const std::string_view> words) : m_words(words) {}

    Result<void> read_into(Options& options) {
        while (m_next < m_words.size()) {
            if (auto read = read_one(options); !read) return read;
        }
        return check_complete(options);
    }

  private:
    Result<void> read_one(Options& options) {
        const std::string_view word = m_words[m_next++];
        // "--name=value" is read as "--name value"; only the name is ever repeated.
        const auto equals = word.find('=');
        const std::string_view name = is_option(word) ? word.substr(0, equals) : word;
        if (std::ranges::find(key_option_names, name) != key_option_names.end()) {
            return fail(std::string(name) +
                        " is refused: a key on the command line can be read by other users in "
                        "the process list and stays in the shell history; set FERROLINK_API_KEY "
                        "or pipe it with --key-stdin");
        }
        if (!is_option(word))
            return fail("unexpected argument in position " + std::to_string(m_next));
        const OptionRule* rule = find_option(name);
        if (rule == nullptr) return fail("unknown option " + std::string(name));
        if (!(rule->commands & bit(options.command))) {
            return fail(std::string(name) + " does not apply to this command");
        }
        if (rule->arity == Arity::Flag) {
            if (equals != std::string_view::npos)
                return fail(std::string(name) + " takes no value");
            return rule->store(options, {});
        }
        if (equals != std::string_view::npos) return rule->store(options, word.substr(equals + 1));
        return read_values(*rule, options);
    }

    Result<void> read_values(const OptionRule& rule, Options& options) {
        std::size_t taken = 0;
        while (m_next < m_words.size() && !is_option(m_words[m_next]) &&
               (taken == 0 || rule.arity == Arity::Many)) {
            if (m_words[m_next].empty())
                return fail(std::string(rule.name) + " has an empty value");
            if (auto stored = rule.store(options, m_words[m_next++]); !stored) return stored;
            ++taken;
        }
        if (taken == 0) return fail(std::string(rule.name) + " needs a value");
        return {};
    }

    std::span<const std::string_view> m_words;
    std::size_t m_next = 0;
};

}  // namespace

std::optional<Command> command_from_name(std::string_view name) {
    for (const auto& [text, command] : command_names) {
        if (text == name) return command;
    }
    return std::nullopt;
}

std::string_view command_name(Command command) {
    for (const auto& [text, known] : command_names) {
        if (known == command) return text;
    }
    return "status";
}

Result<Options> parse_options(std::span<const std::string_view> args) {
    Options options;
    if (args.empty()) return fail("missing command");
    auto command = command_from_name(args.front());
    if (!command) return fail("unknown command");
    options.command = *command;
    Reader reader(args.subspan(1));
    if (auto read = reader.read_into(options); !read) return fail(read.error());
    if (options.default_model.empty() && !options.models.empty())
        options.default_model = options.models.front();
    return options;
}

}  // namespace ferrolink::cli
