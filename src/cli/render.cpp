/*
 * Lays out the JSON results of the commands as text for people. Each print function appends to the
 * string it is given and writes nothing itself, so the caller decides whether the text is printed,
 * held or paged. A text member of another type comes out as a dash or as nothing instead of
 * failing. Tables hold the short values, and what is too long for a cell, such as paths, reasons
 * and notes, is gathered below them, often once for all the clients or models that share it.
 */
#include "cli/render.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "capabilities/capabilities.h"
#include "cli/fields.h"
#include "cli/layout.h"
#include "cli/text.h"
#include "cli/texts.h"
#include "compatibility/compatibility.h"
#include "paths/paths.h"

// Every text that did not come from the frame itself (the system's messages, paths,
// versions, whatever a station sent) passes `shown` before it is laid out.
namespace ferrolink::cli {

namespace {

// Both are four columns wide, so the wrapped lines of an item line up with its text and not with
// the dash.
constexpr std::string_view bullet = "  - ";
constexpr std::string_view bullet_hanging = "    ";

// A string member as it may be shown, or `absent`.
std::string text_of(const Json& value, std::string_view absent = "-") {
    // The type is tested first because get_ref throws on a mismatch; it hands out the string
    // without a copy.
    if (value.is_string()) return shown(value.get_ref<const std::string&>());
    return std::string(absent);
}

// A station as the table names it: the host (and port) of its address.
std::string station_host(const Json& base_url) {
    if (!base_url.is_string()) return "-";
    std::string_view address = base_url.get_ref<const std::string&>();
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    return shown(address.substr(0, address.find('/')));
}

// Only the JSON value true is a yes; null, a number or a string reads as no.
std::string yes_no(const Json& value) {
    return std::string(text(value == true ? Text::Yes : Text::No));
}

void append_list(std::string& out, const Page& page, Text heading, const Json& items,
                 const MessageHints& hints = {}) {
    // Leaves out the heading too, so no list appears with nothing under it.
    if (!items.is_array() || items.empty()) return;
    out += wrap(text(heading), page.width);
    for (const auto& item : items) {
        out += wrap(text_of(item, ""), page.width, bullet, bullet_hanging);
        // The hints are looked up by the message as it was sent, not as it is shown, so a lookup
        // does not depend on how `shown` changes the text.
        if (!hints || !item.is_string()) continue;
        for (const std::string& hint : hints(item.get_ref<const std::string&>()))
            out += wrap(hint, page.width, bullet_hanging, bullet_hanging);
    }
}

// Takes seconds since the epoch and gives the time in the machine's own time zone.
std::string local_time(const Json& seconds) {
    if (!seconds.is_number_integer()) return "-";
    const std::time_t time = seconds.get<std::int64_t>();
    std::tm parts{};
    if (::localtime_r(&time, &parts) == nullptr) return "-";
    char buffer[32];
    // strftime answers the number of characters written, which becomes the length of the string:
    // 19 for a four-digit year, well within the buffer. Should the text ever not fit, the answer
    // is 0 and the string is empty.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts));
}

// Zero lifts the limit, so --wide lays a table out as if there were no terminal.
std::size_t table_width(const Page& page) {
    return page.wide ? 0 : page.width;
}

// Where each client is connected now, in a table of its own: beside the installation
// and the files, a station's host and a model id would not fit a terminal's 80 columns.
void append_connections(std::string& out, const Page& page, const Json& clients) {
    const std::vector<Column> columns = {{std::string(text(Text::HeadClient))},
                                         {std::string(text(Text::HeadStation)), Fit::End, 1, 8},
                                         {std::string(text(Text::HeadModel)), Fit::End, 2, 8},
                                         {std::string(text(Text::HeadByFerrolink))}};
    std::vector<Row> rows;
    for (const auto& client : clients) {
        const Json& connection = field(client, "connection");
        // A client with no connection gets a dash in the last column, because a "no" would say
        // that something else had connected it.
        rows.push_back({text_of(field(client, "client")),
                        station_host(field(connection, "baseUrl")),
                        text_of(field(connection, "model")),
                        connection.is_object() ? yes_no(field(connection, "byFerrolink")) : "-"});
    }
    out += "\n" + format_table(columns, rows, table_width(page));
}

// Values said once each, with the names that share them, in the order first seen.
using Grouped = std::vector<std::pair<std::string, std::string>>;  // value, names

// Adding p with a, q with b and p with c gives two groups, p with "a, c" and q with "b". The
// search is linear, and a name that comes twice for one value is listed twice.
void add_grouped(Grouped& groups, const std::string& value, std::string_view name) {
    auto same = std::ranges::find(groups, value, &Grouped::value_type::first);
    if (same == groups.end()) {
        groups.emplace_back(value, std::string(name));
    } else {
        same->second += ", " + std::string(name);
    }
}

// One note of the status, with every client it concerns.
struct Note {
    Text kind;
    // The wording of the first client that brought the note.
    std::string message;
    // The message with "{client}" where it names its client, when clients whose
    // messages differ only there share the note.
    std::string unnamed;
    // Set once a client with a different wording has joined. From then on `unnamed` is printed
    // with the names filled in, and `message` no longer fits everyone.
    bool each_named = false;
    std::vector<Client> clients;
};

constexpr std::string_view client_mark = "{client}";

// A message the system words for each client alike but for the client's name is one
// note: "未在常用位置检测到…" is said once for every client it concerns.
std::string without_client_name(const std::string& message, Client client) {
    const std::string_view name = compatibility::display_name(client);
    const auto at = message.find(name);
    // An empty name would be found at position 0 and put the mark in front of every message. Only
    // the first occurrence is replaced, so a message that names its client twice still differs
    // between clients.
    if (name.empty() || at == std::string::npos) return message;
    return message.substr(0, at) + std::string(client_mark) + message.substr(at + name.size());
}

void add_note(std::vector<Note>& notes, Text kind, const Json& message, Client client) {
    if (!message.is_string()) return;
    const std::string& said = message.get_ref<const std::string&>();
    const std::string unnamed = without_client_name(said, client);
    for (Note& note : notes) {
        // The same words as a warning and as a plain note stay two notes, since the kind decides
        // how they are introduced.
        if (note.kind != kind) continue;
        const bool same = note.message == said;
        // A different wording may join only if it did name its client (`unnamed` differs from
        // `said`) and both agree without the name. "A is missing" for client A and "B is missing"
        // for client B both become "{client} is missing" and share a note.
        if (!same && (unnamed == said || note.unnamed != unnamed)) continue;
        note.each_named = note.each_named || !same;
        // A client that repeats a message is still named once.
        if (std::ranges::find(note.clients, client) == note.clients.end())
            note.clients.push_back(client);
        return;
    }
    notes.push_back({kind, said, unnamed, false, {client}});
}

std::vector<Note> status_notes(const Json& clients) {
    std::vector<Note> notes;
    for (const auto& entry : clients) {
        const auto client = client_from_wire(raw_text(field(entry, "client")));
        // An entry whose client is not recognised adds no notes, because a note is kept by Client
        // value.
        if (!client) continue;
        const Json& compatibility = field(entry, "compatibility");
        add_note(notes, Text::ClientNote, field(entry, "configProblem"), *client);
        // Looping over a null value runs zero times, so absent warnings need no test.
        for (const auto& warning : field(compatibility, "warnings"))
            add_note(notes, Text::ClientWarning, warning, *client);
        add_note(notes, Text::ClientBlocked, field(compatibility, "blocked"), *client);
        add_note(notes, Text::ClientNote, field(entry, "stateError"), *client);
    }
    return notes;
}

// `name` picks the spelling: wire names for the label in front of a note, display names inside its
// sentence.
std::string client_names(const std::vector<Client>& clients, std::string_view separator,
                         std::string_view (*name)(Client)) {
    std::string names;
    for (Client client : clients)
        names += (names.empty() ? "" : std::string(separator)) + std::string(name(client));
    return names;
}

void append_notes(std::string& out, const Page& page, const Json& clients) {
    std::string notes;
    for (const Note& note : status_notes(clients)) {
        std::string message = note.each_named ? note.unnamed : note.message;
        // Filled in only now, when every client of the note is known. Two clients A and B turn
        // "{client} is missing" into "A、B is missing".
        if (const auto at = message.find(client_mark); note.each_named && at != std::string::npos)
            message.replace(at, client_mark.size(),
                            client_names(note.clients, "、", compatibility::display_name));
        notes +=
            wrap(text(note.kind, {client_names(note.clients, ", ", wire_name), shown(message)}),
                 page.width, "", "    ");
    }
    for (const auto& client : clients) {
        // The state error is handled among the notes above, so an entry that has one gets no
        // second line about an interrupted import.
        if (field(client, "pending") != true || field(client, "stateError").is_string()) continue;
        const std::string name = text_of(field(client, "client"));
        // All names that begin with "codex" are given the one storage name "codex"; any other
        // client's storage is named like the client.
        const std::string storage = name.starts_with("codex") ? "codex" : name;
        notes += wrap(text(Text::Interrupted, {name, storage}), page.width, "", "    ");
    }
    // The empty line is added only together with notes, so a status without any leaves no gap.
    if (!notes.empty()) out += "\n" + notes;
}

// Clients that ferrolink connected to a station stay connected when ferrolink is
// removed: the restore that puts their own files back is named before that happens.
void append_still_connected(std::string& out, const Page& page, const Json& clients) {
    Grouped restores;  // storage, clients
    for (const auto& entry : clients) {
        // Connections made by other means are passed over, since the hint is about restores of
        // what ferrolink changed.
        if (field(field(entry, "connection"), "byFerrolink") != true) continue;
        const auto client = client_from_wire(raw_text(field(entry, "client")));
        // Grouped by storage, so clients that share one get a single restore command with all
        // their names in front.
        if (client) add_grouped(restores, std::string(storage_name(*client)), wire_name(*client));
    }
    if (restores.empty()) return;
    out += "\n" + wrap(text(Text::StillConnected), page.width);
    for (const auto& [storage, names] : restores)
        out += wrap(text(Text::ClientNote, {names, "ferrolink restore --client " + storage}),
                    page.width, "  ", "    ");
}

Text config_state(const Json& client) {
    // Tested first, so a file that exists but has a problem is reported by its problem and not as
    // being there.
    if (field(client, "configProblem").is_string()) return Text::CannotBeRead;
    if (field(client, "configExists") != true) return Text::NotThereYet;
    return Text::ConfigThere;
}

// Each configuration file once, with the clients that share it: whole paths do not
// fit into a table, and the Codex entry points share one.
void append_config_paths(std::string& out, const Page& page, const Json& clients) {
    Grouped files;  // path, clients
    for (const auto& client : clients)
        add_grouped(files, text_of(field(client, "configPath")), text_of(field(client, "client")));
    out += "\n" + wrap(text(Text::ConfigFiles), page.width);
    for (const auto& [path, names] : files) {
        const std::string label = "  " + text(Text::ClientNote, {names, ""});
        // Zero means no limit here, whether --wide asked for it or there is no terminal.
        const std::size_t room = page.wide || page.width == 0 ? 0 : page.width;
        const std::size_t used = display_width(label);
        // With 80 columns and a label of 20 the path is cut in the middle to 60. The comparison
        // also guards the subtraction: both numbers are unsigned, so a label wider than the page
        // would give a huge room. In that case the path is left whole.
        out += label + (room > used ? cut_middle(path, room - used) : path) + "\n";
    }
}

std::string state_name(const Json& capability) {
    const auto state = capabilities::state_from_wire(raw_text(field(capability, "status")));
    // An absent or unrecognised status counts as Unknown, so a model the station gave no verdict
    // on reads the same as one it is unsure of.
    switch (state.value_or(capabilities::State::Unknown)) {
        case capabilities::State::Supported:
            return std::string(text(Text::Supported));
        case capabilities::State::Unsupported:
            return std::string(text(Text::Unsupported));
        case capabilities::State::Unknown:
            break;
    }
    return std::string(text(Text::Unknown));
}

// The station's verdicts by model id, found in constant time: a catalog may list
// thousands of models.
using Verdicts = std::unordered_map<std::string_view, const Json*>;

// Keys are views into `verdicts` and values point at its members, so the index is good only while
// that JSON lives unchanged. Anything but an object gives an empty index.
Verdicts index_verdicts(const Json& verdicts) {
    Verdicts index;
    if (!verdicts.is_object()) return index;
    index.reserve(verdicts.size());
    for (auto entry = verdicts.begin(); entry != verdicts.end(); ++entry)
        index.emplace(entry.key(), &entry.value());
    return index;
}

const Json& verdicts_of(const Verdicts& verdicts, const Json& id) {
    // Static, so that the reference stays valid after the return. Callers read fields of the null
    // value just as they would of a real verdict.
    static const Json none;
    if (!id.is_string()) return none;
    auto found = verdicts.find(id.get_ref<const std::string&>());
    return found == verdicts.end() ? none : *found->second;
}

// Why the import would refuse the models it would, in the import's own words: each
// reason once, with the models it concerns (too long for a table cell).
void append_refusals(std::string& out, const Page& page, const Json& models) {
    Grouped reasons;  // reason, ids
    for (const auto& model : models) {
        const Json& refusal = field(model, "refusal");
        // Grouped by the reason as it was sent; it passes `shown` only when it is printed.
        if (refusal.is_string())
            add_grouped(reasons, refusal.get<std::string>(), text_of(field(model, "id")));
    }
    if (reasons.empty()) return;
    out += "\n" + wrap(text(Text::RefusedBecause), page.width);
    for (const auto& [reason, ids] : reasons)
        out +=
            wrap(text(Text::ClientNote, {ids, shown(reason)}), page.width, bullet, bullet_hanging);
}

// The reasons the station gave for its verdicts, which do not fit into a table cell.
void append_station_reasons(std::string& out, const Page& page, const Json& models,
                            const Verdicts& verdicts) {
    std::string reasons;
    for (const auto& model : models) {
        // The id in its shown form is for printing only. The lookup below uses the id as it was
        // sent, since the index is keyed by that.
        const std::string id = text_of(field(model, "id"));
        const Json& entry = verdicts_of(verdicts, field(model, "id"));
        // A model can have a reason for each of the two abilities and then gets two lines. Unlike
        // the refusals these are not grouped, so the lines follow the order of the models.
        for (auto [key, ability] : {std::pair{"messages", Text::AbilityMessages},
                                    std::pair{"claude_tool_search", Text::AbilityToolSearch}}) {
            const std::string reason = text_of(field(field(entry, key), "reason"), "");
            if (reason.empty()) continue;
            reasons += wrap(text(Text::StationReason, {id, text(ability), reason}), page.width,
                            bullet, bullet_hanging);
        }
    }
    if (!reasons.empty()) out += "\n" + wrap(text(Text::StationSays), page.width) + reasons;
}

// The files the user wrote come before those ferrolink generates, which are long and
// say little: a pager opens on what matters.
std::vector<const Json*> users_files_first(const Json& files) {
    // Pointers into `files`, not copies, so the result must not outlive it.
    std::vector<const Json*> ordered;
    for (const auto& file : files) ordered.push_back(&file);
    // Stable, so the files within each group keep the order they came in.
    std::ranges::stable_partition(ordered, [](const Json* file) {
        const auto kind = paths::file_kind_from_wire(raw_text(field(*file, "kind")));
        // A file of an unknown kind is treated as the user's and stays in front, where it is not
        // overlooked.
        return !kind || !paths::generated(*kind);
    });
    return ordered;
}

}  // namespace

void print_status(const Json& status, const Page& page, std::string& out) {
    const std::vector<Column> columns = {{std::string(text(Text::HeadClient))},
                                         {std::string(text(Text::HeadInstalled))},
                                         {std::string(text(Text::HeadVersion)), Fit::End},
                                         {std::string(text(Text::HeadBackup))},
                                         {std::string(text(Text::HeadPending))},
                                         {std::string(text(Text::HeadConfig))}};
    std::vector<Row> rows;
    // The cells of a row must follow the order of the columns above, as nothing else ties a value
    // to its heading.
    for (const auto& client : field(status, "clients")) {
        const Json& compatibility = field(client, "compatibility");
        rows.push_back({text_of(field(client, "client")), yes_no(field(compatibility, "installed")),
                        text_of(field(compatibility, "version")),
                        yes_no(field(client, "hasBackup")), yes_no(field(client, "pending")),
                        std::string(text(config_state(client)))});
    }
    // Each later section brings its own empty line in front, so the optional ones can leave
    // themselves out without a gap.
    out += format_table(columns, rows, table_width(page));
    append_connections(out, page, field(status, "clients"));
    append_config_paths(out, page, field(status, "clients"));
    if (field(status, "sandbox") == true) out += "\n" + wrap(text(Text::TestMode), page.width);
    append_notes(out, page, field(status, "clients"));
    append_still_connected(out, page, field(status, "clients"));
}

void print_models(const Json& discovery, const Page& page, std::string& out) {
    const std::string client_name = text_of(field(discovery, "client"));
    const auto client = client_from_wire(client_name);
    // Decides on the two ability columns. A client that is not recognised gets the short table,
    // like the Codex family.
    const bool claude = client && !is_codex_family(*client);
    // Refers into `discovery`, which outlives it here.
    const Verdicts verdicts = index_verdicts(field(field(discovery, "capabilities"), "models"));
    // The name gives way before the id, which is what a user types.
    std::vector<Column> columns = {{std::string(text(Text::HeadId)), Fit::End},
                                   {std::string(text(Text::HeadName)), Fit::End, 1, 12}};
    if (claude) {
        columns.push_back({std::string(text(Text::HeadMessages))});
        columns.push_back({std::string(text(Text::HeadToolSearch))});
    }
    columns.push_back({std::string(text(Text::HeadNote))});
    std::vector<Row> rows;
    for (const auto& model : field(discovery, "models")) {
        const Json& id = field(model, "id");
        const Json& entry = verdicts_of(verdicts, id);
        // A name that only repeats the id is left out, as the window does.
        const Json& name = field(model, "name");
        // A missing name shows as a dash, one equal to the id as an empty cell. The comparison
        // uses the values as sent, before `shown`.
        Row row{text_of(id), name == id ? "" : text_of(name)};
        // Must be the same condition as for the columns, or the note would land under the wrong
        // heading.
        if (claude) {
            row.push_back(state_name(field(entry, "messages")));
            row.push_back(state_name(field(entry, "claude_tool_search")));
        }
        const bool refused = field(model, "refusal").is_string();
        row.push_back(refused ? std::string(text(Text::WouldBeRefused)) : "");
        rows.push_back(std::move(row));
    }
    out += wrap(text(Text::ModelsHeading, {std::to_string(field(discovery, "models").size()),
                                           text_of(field(discovery, "baseUrl")), client_name}),
                page.width) +
           "\n";
    out += format_table(columns, rows, table_width(page));
    append_refusals(out, page, field(discovery, "models"));
    if (claude) append_station_reasons(out, page, field(discovery, "models"), verdicts);
    append_list(out, page, Text::Warnings, field(discovery, "warnings"));
}

void print_preview(const Json& preview, const Page& page, std::string& out,
                   const MessageHints& hints) {
    // An absent summary leaves its place empty instead of showing a dash. Further down only the
    // warnings are given hints, and the reason for a block comes last, nearest to whatever is
    // asked next.
    out += wrap(text(Text::Summary, {text_of(field(preview, "summary"), "")}), page.width);
    append_list(out, page, Text::Details, field(preview, "details"));
    append_list(out, page, Text::Warnings, field(preview, "warnings"), hints);
    if (field(preview, "blocked").is_string())
        out += wrap(text(Text::Blocked, {text_of(field(preview, "blocked"))}), page.width);
}

void print_changes(const Json& changes, const Page& page, std::string& out) {
    // Does not end the function: files that came along with the error are still listed below it.
    if (field(changes, "error").is_string())
        out += wrap(text(Text::ChangesUnshown, {text_of(field(changes, "error"))}), page.width);
    for (const Json* entry : users_files_first(field(changes, "files"))) {
        const Json& file = *entry;
        const std::string path = text_of(field(file, "path"));
        const Json& diff = field(file, "diff");
        // Anything but true counts as unchanged, a missing member included. A changed file shows
        // its diff or, where there is none, the reason.
        if (field(file, "changed") != true) {
            out += text(Text::Unchanged, {path}) + "\n";
        } else if (diff.is_string()) {
            // Not wrapped to the page, because a line broken in two would no longer read as one
            // line of the diff.
            out += shown_lines(diff.get_ref<const std::string&>());
        } else {
            out += wrap(text(Text::FileUnshown, {path, text_of(field(file, "error"))}), page.width);
        }
    }
    out += "\n";
}

void print_import_result(const Json& result, const Page& page, std::string& out) {
    const std::string imported = text(Text::ImportedInto, {text_of(field(result, "client")),
                                                           text_of(field(result, "configPath"))});
    // The sentence is the same in both cases; when nothing changed it is placed inside the
    // up-to-date message.
    out +=
        "\n" + wrap(field(result, "changed") == true ? imported : text(Text::UpToDate, {imported}),
                    page.width);
    out += wrap(text(Text::Station, {text_of(field(result, "baseUrl"))}), page.width);
    out += wrap(text(Text::DefaultModel, {text_of(field(result, "model"))}), page.width);
    std::string selected;
    for (const auto& model : field(result, "selectedModels"))
        selected += (selected.empty() ? "" : ", ") + text_of(model);
    out += wrap(text(Text::Models, {selected}), page.width);
    append_list(out, page, Text::Warnings, field(result, "warnings"));
    // Both null and an empty array count as empty, so the heading never stands without steps.
    if (field(result, "nextSteps").empty()) return;
    out += wrap(text(Text::NextSteps), page.width);
    int number = 1;
    for (const auto& step : field(result, "nextSteps")) {
        // The label is plain ASCII, so its size is also its width: "  1. " indents the following
        // lines by five, and from step 10 on by six.
        const std::string label = "  " + std::to_string(number++) + ". ";
        out += wrap(text_of(step), page.width, label, std::string(label.size(), ' '));
    }
}

namespace {

// A restore point holds the files from before the first import it covers: restoring
// undoes every later import of the client with it, which people must know beforehand.
std::string what_restoring_undoes(const Json& point, const std::string& client) {
    const Json& first = field(point, "createdAt");
    const Json& last = field(point, "lastImportAt");
    // Only a later last import means that several are undone; equal times stand for a single one.
    // The types are tested before `get`, and a missing time falls through to the simpler sentence.
    if (last.is_number_integer() && first.is_number_integer() &&
        last.get<std::int64_t>() > first.get<std::int64_t>())
        return text(Text::UndoesLater, {client, local_time(first), local_time(last)});
    return text(Text::UndoesOne, {client, local_time(first)});
}

}  // namespace

void print_restore_points(const Json& points, const Page& page, std::string& out) {
    const std::vector<Column> columns = {{std::string(text(Text::HeadClient))},
                                         {std::string(text(Text::HeadRestorePoint))},
                                         {std::string(text(Text::HeadImportedAt))},
                                         {std::string(text(Text::HeadFiles))}};
    std::vector<Row> rows;
    std::string details;
    for (const auto& point : points) {
        const std::string client = text_of(field(point, "client"));
        // Availability is asked first, so a point that is not available reads as none even if it
        // is also pending.
        const Text state = field(point, "available") != true ? Text::PointNone
                           : field(point, "pending") == true ? Text::PointInterrupted
                                                             : Text::PointAvailable;
        rows.push_back({client, std::string(text(state)), local_time(field(point, "createdAt")),
                        std::to_string(field(point, "files").size())});
        // Wrapped lines start two columns past the client's name: for "codex" that is 5 + 2 = 7
        // spaces.
        const std::string hanging(display_width(client) + 2, ' ');
        // Only a point that can be restored says what restoring would undo; its error and its
        // files are listed in any case.
        if (field(point, "available") == true)
            details += wrap(what_restoring_undoes(point, client), page.width);
        if (field(point, "error").is_string())
            details += wrap(text(Text::ClientNote, {client, text_of(field(point, "error"))}),
                            page.width, "", hanging);
        for (const auto& file : field(point, "files")) {
            std::string line = text_of(field(file, "label")) + "  " + text_of(field(file, "path"));
            // A missing member is read as a file that did not exist before, while the test for
            // later changes below stays silent unless it is told true.
            if (field(file, "existedBefore") != true)
                line += "  " + std::string(text(Text::DidNotExist));
            if (field(file, "modifiedSinceImport") == true)
                line += "  " + std::string(text(Text::ModifiedSince));
            details += wrap(text(Text::ClientNote, {client, line}), page.width, "", hanging);
        }
    }
    out += format_table(columns, rows, table_width(page));
    if (!details.empty()) out += "\n" + details;
    out += "\n";
}

void print_restore_result(const Json& result, const Page& page, std::string& out) {
    // A missing count is shown as 0. `value` works on objects only and throws on any other JSON
    // type.
    out += wrap(text(Text::Restored, {std::to_string(result.value("restoredFiles", 0)),
                                      text_of(field(result, "client"))}),
                page.width);
    out += wrap(text(Text::SafetySaved, {text_of(field(result, "safetyBackupPath"))}), page.width);
}

// Only roots and masked keys ever reach this: the keyring's key stays in the core.
void print_saved_keys(const Json& keys, const Page& page, std::string& out) {
    // Null and an empty list both say that no keys are kept, instead of printing a table with
    // headings alone.
    if (!keys.is_array() || keys.empty()) {
        out += wrap(text(Text::NoKeysKept), page.width);
        return;
    }
    const std::vector<Column> columns = {{std::string(text(Text::HeadStation)), Fit::End},
                                         {std::string(text(Text::HeadKey))}};
    std::vector<Row> rows;
    for (const auto& entry : keys)
        rows.push_back({text_of(field(entry, "baseUrl")), text_of(field(entry, "maskedKey"))});
    out += format_table(columns, rows, table_width(page));
}

void print_forgotten_key(const Json& answer, const Page& page, std::string& out) {
    // Only an explicit true says that a key was removed; any other answer reads as none having
    // been kept for that station.
    const Text said = field(answer, "forgotten") == true ? Text::KeyForgotten : Text::NoKeyKeptFor;
    out += wrap(text(said, {text_of(field(answer, "baseUrl"))}), page.width);
}

void print_remembered_key(const Json& outcome, const Page& page, std::string& out) {
    // Without an explicit true the key is reported as not kept, followed by the keyring's own
    // message, or by nothing when it gave none.
    if (field(outcome, "keyRemembered") == true) {
        out += wrap(text(Text::KeyKept), page.width);
        return;
    }
    out +=
        wrap(text(Text::KeyNotKept, {text_of(field(outcome, "keyringMessage"), "")}), page.width);
}

}  // namespace ferrolink::cli
