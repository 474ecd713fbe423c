/*
 * Supplies the help of a command as a fixed English text, picked by a switch on the command. The
 * texts are constants and usage() returns a view of one of them, so nothing is allocated, no state
 * is kept and the result stays valid for the whole run. Each text brings its own line breaks and
 * ends in a line feed, so it can be written out as it is.
 */
#include "cli/options.h"

namespace ferrolink::cli {

namespace {

// The number of clients is written as a word here, while models_usage and diff_usage list their
// names; a change to the set of clients touches all three.
constexpr std::string_view status_usage =
    "Usage: ferrolink status [--home DIR] [--json]\n"
    "\n"
    "Shows the five clients: installed and version, configuration file, backup,\n"
    "interrupted import, warnings and what blocks an import.\n"
    "\n"
    "  --home DIR   use DIR as the home directory (test mode)\n"
    "  --json       print the same data as one JSON document\n";

// The paragraph on where the key comes from is repeated in shorter form in diff_usage, so a new
// source for the key, or another variable name, has to be entered in both.
constexpr std::string_view models_usage =
    "Usage: ferrolink models --client CLIENT --station URL [--key-stdin] [--home DIR] [--json]\n"
    "\n"
    "Lists the models the key can use at the station, and for Claude clients the\n"
    "station's verdicts on each model's routes.\n"
    "\n"
    "  --client CLIENT  codex, codex-desktop, claude, claude-desktop or claude-vscode\n"
    "  --station URL    the station's address\n"
    "  --key-stdin      read the API key from standard input\n"
    "  --home DIR       use DIR as the home directory (test mode)\n"
    "  --json           print the same data as one JSON document\n"
    "\n"
    "The API key comes from the environment variable FERROLINK_API_KEY, from standard\n"
    "input with --key-stdin, or is asked for without echo on a terminal. It is never\n"
    "taken as an argument, where other users could read it in the process list.\n";

// Since import_usage refers to this list, an option added here also reads as one that import
// takes.
constexpr std::string_view diff_usage =
    "Usage: ferrolink diff --client CLIENT --station URL --model ID... [OPTIONS]\n"
    "\n"
    "Shows the setup preview and, for every file an import would write, a unified\n"
    "diff of its current contents against exactly what the import would write.\n"
    "Nothing is written. The API key is masked in the diff.\n"
    "\n"
    "  --client CLIENT      codex, codex-desktop, claude, claude-desktop or claude-vscode\n"
    "  --station URL        the station's address\n"
    "  --model ID...        the models to configure (one or more, the option may repeat)\n"
    "  --default ID         the default model (the first --model when left out)\n"
    "  --tool-search MODE   Claude Code's on-demand tool loading: auto, disabled, enabled\n"
    "  --web-search MODE    Codex's web search: preserve, disabled, cached, live\n"
    "  --artifacts MODE     Claude Code's Artifact tool: preserve, disabled, enabled\n"
    "  --role ROLE=ID...    the model of a Claude Code role: haiku, sonnet, opus, fable,\n"
    "                       subagent (e.g. --role haiku=claude-haiku-4-5)\n"
    "  --key-stdin          read the API key from standard input\n"
    "  --home DIR           use DIR as the home directory (test mode)\n"
    "  --json               print the same data as one JSON document\n"
    "\n"
    "The API key comes from FERROLINK_API_KEY, from standard input with --key-stdin,\n"
    "or is asked for without echo on a terminal; never from an argument.\n";

// Names only the option import has beyond those of diff. With --key-stdin the key occupies
// standard input, so no answer can be read from it and --yes becomes necessary.
constexpr std::string_view import_usage =
    "Usage: ferrolink import --client CLIENT --station URL --model ID... [OPTIONS] [--yes]\n"
    "\n"
    "Shows what `ferrolink diff` shows, asks for confirmation, then imports: the\n"
    "client's files are backed up and written, and the next steps are printed.\n"
    "Takes the options of `ferrolink diff`, and:\n"
    "\n"
    "  --yes, -y    import without asking; needed when standard input is not a\n"
    "               terminal or carries the key (--key-stdin)\n";

// The first two literals form a single output line; the space at the end of the first one
// separates the options.
constexpr std::string_view restore_usage =
    "Usage: ferrolink restore [--client CLIENT] [--overwrite-modified] [--yes] [--home DIR] "
    "[--json]\n"
    "\n"
    "Lists the restore points and puts back the files of one, after saving what the\n"
    "files hold now. Without --client, the only restore point there is.\n"
    "\n"
    "  --client CLIENT       the client whose files to restore\n"
    "  --overwrite-modified  also put back files changed since the import\n"
    "  --yes, -y             restore without asking; needed when standard input is\n"
    "                        not a terminal\n"
    "  --home DIR            use DIR as the home directory (test mode)\n"
    "  --json                print the same data as one JSON document\n";

}  // namespace

std::string_view usage(Command command) {
    switch (command) {
        case Command::Status:
            return status_usage;
        case Command::Models:
            return models_usage;
        case Command::Diff:
            return diff_usage;
        case Command::Import:
            return import_usage;
        case Command::Restore:
            return restore_usage;
    }
    // Reached for a value that has no case above, which then gets the status text. Leaving out a
    // default label lets compilers warn about an enumerator without a case, and this return keeps
    // the function from running off its end.
    return status_usage;
}

}  // namespace ferrolink::cli
