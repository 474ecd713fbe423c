/*
 * Turns the words of a command line into a filled Options, a desktop::Start or a usage error. The
 * command is located first, because it decides which options are allowed. One Reader then goes
 * through the words before the command and those after it, finds each option in a single table and
 * lets the function of that row store the value in the shared Options. Requirements that depend on
 * the whole line, such as a missing client or model, are checked after both passes, and the choice
 * between command line, window and bridge comes last.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cli/cli.h"
#include "cli/keys_command.h"
#include "cli/text.h"
#include "cli/texts.h"
#include "common/result.h"
#include "setup_options/setup_options.h"

namespace ferrolink::cli {

namespace {

// The order here is the order in which messages list the commands. The size also places the bit of
// `top`, so every enumerator needs an entry: with one missing, `top` would share the bit of the
// last command.
constexpr std::array<std::pair<std::string_view, Command>, 7> command_names = {{
    {"status", Command::Status},
    {"models", Command::Models},
    {"diff", Command::Diff},
    {"import", Command::Import},
    {"restore", Command::Restore},
    {"keys", Command::Keys},
    {"switch", Command::Switch},
}};

using CommandSet = unsigned;
// Each command is one bit at its enumerator's position, so sets are joined with | and tested with
// &. Status gives 1, Models 2, Diff 4, and Switch, the seventh, 1u << 6 = 64.
constexpr CommandSet bit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
// Allowed without a command: the program's own options and the window's.
constexpr CommandSet top = 1u << command_names.size();
// Does not include `top` (1u << 7 = 128), so an option that is also accepted without a command has
// to say `all | top`.
constexpr CommandSet all = bit(Command::Status) | bit(Command::Models) | bit(Command::Diff) |
                           bit(Command::Import) | bit(Command::Restore) | bit(Command::Keys) |
                           bit(Command::Switch);
// check_complete demands a --client for these. Switch is left out and passes that check without
// one, although it needs a station.
constexpr CommandSet with_station =
    bit(Command::Models) | bit(Command::Diff) | bit(Command::Import);
// The commands that fetch a station's models, and so need its key.
constexpr CommandSet discovering = with_station | bit(Command::Switch);
constexpr CommandSet with_selection = bit(Command::Diff) | bit(Command::Import);
constexpr CommandSet with_table =
    bit(Command::Status) | bit(Command::Models) | bit(Command::Restore);
constexpr CommandSet confirming =
    bit(Command::Import) | bit(Command::Restore) | bit(Command::Switch);

// One and Many differ only in read_values: Many goes on taking words up to the next option, and
// does so only after the command.
enum class Arity { Flag, One, Many };

// A row of the table that drives the Reader. The names are views of string literals, so a name
// taken from a rule stays valid for the whole run.
struct OptionRule {
    std::string_view name;
    Arity arity;
    // Tested against the bit of the given command, or against `top` when there is none.
    CommandSet commands;
    /// Stores one value (nothing for a flag); a failure is the problem with it.
    Result<void> (*store)(Options&, std::string_view value);
};

// Optimal string alignment distance: the edits, a swap of neighbours among them,
// that turn one word into the other.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b, which is why
    // there is one row and one column more than letters. Row and column zero compare with an empty
    // word: every letter is one edit.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of dropping a letter of a, adding one of b, and keeping or replacing
            // the last letter.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap costs one edit instead of two: for "stauts" and "status" at i = j = 5 the
            // pairs "ut" and "tu" cross, so the result is d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known word `word` is a slip of, if any: at most one edit in three letters and
// never more than two. A word that close to a short known name holds no secret, so it
// may be repeated in the message.
std::optional<std::string_view> nearest(std::string_view word,
                                        std::span<const std::string_view> known) {
    // The table in edit_distance grows with the product of both lengths, so this also bounds the
    // work for a very long word.
    if (word.size() > 32) return std::nullopt;
    // Leading dashes must not raise the allowance: "--json" has four letters and allows one edit,
    // while its six characters would allow two.
    const auto letters = [](std::string_view name) {
        const auto start = name.find_first_not_of('-');
        return start == std::string_view::npos ? std::string_view() : name.substr(start);
    };
    std::optional<std::string_view> best;
    // One more than the largest distance accepted, so the strict comparison below caps it at two
    // and keeps the first of several equally near candidates.
    std::size_t best_distance = 3;
    for (std::string_view candidate : known) {
        const std::size_t length = std::max(letters(word).size(), letters(candidate).size());
        const std::size_t distance = edit_distance(word, candidate);
        // "improt" is one edit from "import", whose six letters allow two, so it is suggested. A
        // name of one or two letters allows none, as 2 / 3 is 0. Distance zero is a correct word,
        // not a slip.
        if (distance > 0 && distance <= length / 3 && distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

// Empty without a suggestion, so callers can insert the result without a test of their own. Values
// are suggested in quotes, option names bare.
std::string did_you_mean(std::optional<std::string_view> suggestion, bool quoted) {
    if (!suggestion) return "";
    const std::string shown_name =
        quoted ? "'" + std::string(*suggestion) + "'" : std::string(*suggestion);
    return text(Text::DidYouMean, {shown_name});
}

std::string joined(std::span<const std::string_view> words) {
    std::string text;
    for (std::string_view word : words) text += (text.empty() ? "" : ", ") + std::string(word);
    return text;
}

std::vector<std::string_view> client_names() {
    std::vector<std::string_view> names;
    for (Client client : all_clients) names.push_back(wire_name(client));
    return names;
}

Result<void> store_client(Options& options, std::string_view value) {
    auto client = client_from_wire(value);
    if (!client) {
        return fail(
            text(Text::UnknownClient, {did_you_mean(nearest(value, client_names()), true)}));
    }
    // A repeated --client leaves the last one in `client`, while `clients` collects them all,
    // repeats included.
    options.client = *client;
    options.clients.push_back(*client);
    return {};
}

// Only tests the value with `from_wire`; storing it is the caller's part. The message names the
// option and its choices, never the value that was refused.
template <auto from_wire>
Result<void> check_mode(std::string_view value, std::string_view option,
                        std::span<const std::string_view> choices) {
    if (from_wire(value)) return {};
    return fail(text(Text::UnknownValue,
                     {option, did_you_mean(nearest(value, choices), true), joined(choices)}));
}

Result<void> store_role(Options& options, std::string_view value) {
    const auto equals = value.find('=');
    // Splits at the first '=', so "a=b=c" is the role "a" with the value "b=c", while "a", "=b"
    // and "a=" are refused.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size()) {
        return fail(std::string(text(Text::RoleForm)));
    }
    // Giving the same role again replaces its earlier value.
    options.roles[std::string(value.substr(0, equals))] = std::string(value.substr(equals + 1));
    options.selection_options = true;
    return {};
}

// The member is a template argument, so each flag gets a plain function that fits the `store`
// pointer of a rule.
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

// Unlike plain set_text this marks the selection as touched, which makes check_complete ask for a
// --model.
Result<void> set_default(Options& options, std::string_view value) {
    options.selection_options = true;
    return set_text<&Options::default_model>(options, value);
}

// Resolved against the working directory at parsing time, so a later change of directory does not
// move it. The path need not exist.
Result<void> set_home(Options& options, std::string_view value) {
    options.home = std::filesystem::absolute(value);
    return {};
}

Result<void> add_model(Options& options, std::string_view value) {
    options.models.emplace_back(value);
    return {};
}

// Reading, permission and spelling suggestions all go by this table. Names must be unique, since
// find_option takes the first match. The array size has to follow the number of rows: with too
// few, the rest would be empty rules whose `store` is null.
const std::array<OptionRule, 24> option_rules = {{
    {"--help", Arity::Flag, all | top, set_flag<&Options::help>},
    {"-h", Arity::Flag, all | top, set_flag<&Options::help>},
    {"--version", Arity::Flag, top, set_flag<&Options::version>},
    {"--bridge", Arity::Flag, top, set_flag<&Options::bridge>},
    {"--dev", Arity::Flag, top, set_flag<&Options::dev_server>},
    {"--automation", Arity::Flag, top, set_flag<&Options::automation>},
    {"--home", Arity::One, all | top, set_home},
    {"--json", Arity::Flag, all, set_flag<&Options::json>},
    {"--wide", Arity::Flag, with_table, set_flag<&Options::wide>},
    {"--client", Arity::One, discovering | bit(Command::Restore), store_client},
    {"--station", Arity::One, discovering | bit(Command::Keys), set_text<&Options::station>},
    {"--key-stdin", Arity::Flag, discovering, set_flag<&Options::key_stdin>},
    {"--saved-key", Arity::Flag, discovering, set_flag<&Options::saved_key>},
    {"--remember-key", Arity::Flag, bit(Command::Import), set_flag<&Options::remember_key>},
    {"--model", Arity::Many, with_selection, add_model},
    {"--default", Arity::One, with_selection, set_default},
    {"--tool-search", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         // Stored before it is checked, which is harmless because a failure ends the parse and the
         // half-filled Options are dropped. The two other modes below do the same.
         o.tool_search = v;
         o.selection_options = true;
         return check_mode<setup_options::tool_search_from_wire>(v, "--tool-search",
                                                                 setup_options::tool_search_names);
     }},
    {"--web-search", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         o.web_search = v;
         o.selection_options = true;
         return check_mode<setup_options::web_search_from_wire>(v, "--web-search",
                                                                setup_options::web_search_names);
     }},
    {"--artifacts", Arity::One, with_selection,
     [](Options& o, std::string_view v) {
         o.artifacts = v;
         o.selection_options = true;
         return check_mode<setup_options::artifact_from_wire>(v, "--artifacts",
                                                              setup_options::artifact_names);
     }},
    {"--role", Arity::Many, with_selection, store_role},
    {"--yes", Arity::Flag, confirming, set_flag<&Options::yes>},
    {"-y", Arity::Flag, confirming, set_flag<&Options::yes>},
    {"--no-pager", Arity::Flag, bit(Command::Import) | bit(Command::Switch) | bit(Command::Restore),
     set_flag<&Options::no_pager>},
    {"--overwrite-modified", Arity::Flag, bit(Command::Restore),
     set_flag<&Options::overwrite_modified>},
}};

// Options under which people expect to pass a key, refused by name so that the
// message can say why instead of calling them unknown. Also written glued to the key.
constexpr std::array<std::string_view, 7> key_option_names = {
    "--api-key", "--apikey", "--api_key", "--api-token", "--token", "--key", "-k"};

// Exact match only. The pointer refers to the table itself and so stays valid; null means the
// option is unknown.
const OptionRule* find_option(std::string_view name) {
    auto found = std::ranges::find(option_rules, name, &OptionRule::name);
    return found == option_rules.end() ? nullptr : &*found;
}

// Matches by prefix and answers the listed name, so "-kabc" gives "-k" without the rest. It is
// asked only after find_option has failed, which keeps "--key-stdin" from being caught by "--key".
std::optional<std::string_view> key_option(std::string_view name) {
    for (std::string_view key_name : key_option_names) {
        if (name.starts_with(key_name)) return key_name;
    }
    return std::nullopt;
}

// A lone "-" is a plain word and can be a value. A value that begins with a dash and is longer can
// only be given glued, as in "--default=-x".
bool is_option(std::string_view word) {
    return word.size() > 1 && word.starts_with('-');
}

// "--name=value" is read as "--name value"; only the name is ever repeated.
std::string_view option_name(std::string_view word) {
    return word.substr(0, word.find('='));
}

// Lower-case words joined by dashes, as option names are: such a name may be
// repeated in a message, while anything else might be a key glued to a dash.
bool looks_like_an_option_name(std::string_view name) {
    // The name starts with a dash, so substr(1) is in range; the word "-=x" has the name "-",
    // which leaves no letters and is turned down.
    const std::string_view letters = name.starts_with("--") ? name.substr(2) : name.substr(1);
    if (name.size() > 32 || letters.empty() || letters.front() == '-' || letters.back() == '-')
        return false;
    // After a single dash only one letter passes: "-x" may be repeated, "-xyz" may not.
    if (!name.starts_with("--") && letters.size() != 1) return false;
    return std::ranges::all_of(letters, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const OptionRule& rule : option_rules) names.push_back(rule.name);
    return names;
}

// A misspelt option is named with the right one; a key glued to a key option is
// refused under that option's name; any other unknown name is repeated only when it
// looks like an option name, else only its position is given.
std::string unknown_option(std::string_view name, std::size_t position) {
    const auto key_name = key_option(name);
    if (key_name && *key_name == name) return text(Text::KeyRefused, {name});
    // Comes before the answer for a glued key, so that "--key-stdn", which also begins with
    // "--key", is treated as a slip of "--key-stdin".
    if (auto suggestion = nearest(name, option_names())) {
        return text(Text::UnknownOption, {shown(name)}) + did_you_mean(suggestion, false);
    }
    if (key_name) return text(Text::KeyRefused, {*key_name});
    if (looks_like_an_option_name(name)) return text(Text::UnknownOption, {name});
    return text(Text::UnknownOptionAt, {std::to_string(position)});
}

std::vector<std::string_view> command_words() {
    std::vector<std::string_view> names;
    for (const auto& [name, command] : command_names) names.push_back(name);
    return names;
}

// The commands as the messages list them, from the same table the parsing reads.
std::string command_list() {
    std::string list;
    for (std::string_view name : command_words()) {
        if (!list.empty()) list += text(Text::ListSeparator);
        list += name;
    }
    return list;
}

std::string unknown_command(std::string_view word, std::size_t position) {
    if (auto near = nearest(word, command_words())) {
        return text(Text::UnknownCommandSuggested, {shown(word), *near});
    }
    return text(Text::CommandExpected, {std::to_string(position), command_list()});
}

// Where the command is: the first word that is neither an option nor the value of
// one. Before the command every option takes at most one value.
std::optional<std::size_t> command_position(std::span<const std::string_view> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!is_option(words[i])) return i;
        // An unknown option is taken to have no value, so a plain word after it counts as the
        // command.
        const OptionRule* rule = find_option(option_name(words[i]));
        const bool glued = words[i].find('=') != std::string_view::npos;
        // Must step over the same words the Reader takes before the command: "--home dir status"
        // has its command at index 2, "--home=dir status" at index 1.
        if (rule && rule->arity != Arity::Flag && !glued && i + 1 < words.size() &&
            !is_option(words[i + 1])) {
            ++i;
        }
    }
    return std::nullopt;
}

// Missing values and the like, checked once everything was read.
Result<void> check_complete(const Options& options) {
    // Help is answered however incomplete the line is, and without a command nothing is required.
    // Further down only the first problem is reported, so the order of the checks decides which
    // one people see.
    if (options.help || !options.command) return {};
    const CommandSet command = bit(*options.command);
    if ((command & with_station) && !options.client) return fail(text(Text::MissingClient, {}));
    if ((command & discovering) && options.station.empty())
        return fail(text(Text::MissingStation, {}));
    // Without --model the choices remembered for the station are used whole.
    if ((command & with_selection) && options.models.empty() && options.selection_options)
        return fail(text(Text::MissingModel, {}));
    if (options.saved_key && (options.key_stdin || options.remember_key))
        return fail(text(Text::SavedKeyAlone, {}));
    if (command == bit(Command::Keys)) return check_keys_options(options);
    return {};
}

// Holds a view of the words and a reference to the options, so both must outlive it. The command
// has to be in the options before the first read, because `allowed` takes the permitted set from
// it.
class Reader {
  public:
    Reader(std::span<const std::string_view> words, Options& options)
        : m_words(words), m_options(options) {}

    /// Reads the words in [from, to); `one_value` before the command.
    Result<void> read(std::size_t from, std::size_t to, bool one_value) {
        m_next = from;
        while (m_next < to) {
            if (auto read = read_one(to, one_value); !read) return read;
        }
        return {};
    }

  private:
    // Options written before the command are judged by that command too: "--wide status" is tested
    // against Status, not against `top`.
    CommandSet allowed() const { return m_options.command ? bit(*m_options.command) : top; }

    Result<void> read_one(std::size_t to, bool one_value) {
        // Counted from one over the whole command line, for the messages that give a position
        // instead of the word.
        const std::size_t position = m_next + 1;
        const std::string_view word = m_words[m_next++];
        // The first plain word after `keys` is its action and is stored as it stands; a second one
        // finds keys_action filled and is unexpected.
        if (!is_option(word) && m_options.command == Command::Keys &&
            m_options.keys_action.empty()) {
            m_options.keys_action = word;
            return {};
        }
        if (!is_option(word)) {
            return fail(text(Text::UnexpectedArgument, {std::to_string(position)}));
        }
        const auto equals = word.find('=');
        const std::string_view name = option_name(word);
        const OptionRule* rule = find_option(name);
        if (rule == nullptr) return fail(unknown_option(name, position));
        if (!(rule->commands & allowed())) {
            if (!m_options.command) return fail(text(Text::NeedsCommand, {name, command_list()}));
            // Rules equal to `top` belong to the window or the bridge, except --version, which
            // gets the general message.
            if (rule->commands == top && rule->name != "--version")
                return fail(text(Text::WindowOption, {name}));
            return fail(text(Text::NotForCommand, {name}));
        }
        if (rule->arity == Arity::Flag) {
            // The sign alone decides, so "--json=" is refused as well.
            if (equals != std::string_view::npos) return fail(text(Text::TakesNoValue, {name}));
            return rule->store(m_options, {});
        }
        // A glued value ends the option even when it takes many: in "--model=a b" the b is an
        // unexpected argument.
        if (equals != std::string_view::npos) return store(*rule, word.substr(equals + 1));
        return read_values(*rule, to, one_value);
    }

    // Glued and separate values both pass here, so no rule's function is handed an empty value.
    Result<void> store(const OptionRule& rule, std::string_view value) {
        if (value.empty()) return fail(text(Text::EmptyValue, {rule.name}));
        return rule.store(m_options, value);
    }

    Result<void> read_values(const OptionRule& rule, std::size_t to, bool one_value) {
        std::size_t taken = 0;
        // The first value is taken whatever the arity, further ones only for Many after the
        // command. In "import --model a b --yes" a and b are stored and --yes ends the loop; in
        // "--model a import" `one_value` leaves "import" alone.
        while (m_next < to && !is_option(m_words[m_next]) &&
               (taken == 0 || (rule.arity == Arity::Many && !one_value))) {
            if (auto stored = store(rule, m_words[m_next++]); !stored) return stored;
            ++taken;
        }
        if (taken == 0) return fail(text(Text::NeedsValue, {rule.name}));
        return {};
    }

    std::span<const std::string_view> m_words;
    Options& m_options;
    std::size_t m_next = 0;
};

// Without a command, --help or --version the words start the window or the bridge.
std::expected<Launch, UsageError> launch_of(Options options) {
    // These win over the window's options: "--version --dev" answers the version and starts
    // nothing.
    if (options.command || options.help || options.version) return options;
    if (options.bridge && (options.dev_server || options.automation)) {
        return std::unexpected(UsageError{{}, std::string(text(Text::BridgeTakesNoWindowOption))});
    }
    // Giving --home is what turns on the window's test mode.
    return desktop::Start{.bridge = options.bridge,
                          .window = {.test_mode = options.home.has_value(),
                                     .dev_server = options.dev_server,
                                     .automation = options.automation},
                          .home = options.home};
}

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

std::expected<Launch, UsageError> parse_options(std::span<const std::string_view> args) {
    Options options;
    const auto at = command_position(args);
    if (at) {
        auto command = command_from_name(args[*at]);
        // Ends the parse before any option is read, so an unknown command is reported ahead of a
        // bad option, and the error carries no command.
        if (!command) return std::unexpected(UsageError{{}, unknown_command(args[*at], *at + 1)});
        options.command = *command;
    }
    const auto refused = [&](const std::string& message) {
        return std::unexpected(UsageError{options.command, message});
    };
    Reader reader(args, options);
    // Without a command the first read covers all words. With one, the second read starts behind
    // the command word, which is not an argument itself.
    const std::size_t end = at.value_or(args.size());
    if (auto read = reader.read(0, end, true); !read) return refused(read.error());
    if (at) {
        if (auto read = reader.read(*at + 1, args.size(), false); !read)
            return refused(read.error());
    }
    if (auto complete = check_complete(options); !complete) return refused(complete.error());
    // Set directly and not through set_default, so selection_options still tells only what was
    // given.
    if (options.default_model.empty() && !options.models.empty())
        options.default_model = options.models.front();
    return launch_of(std::move(options));
}

}  // namespace ferrolink::cli
