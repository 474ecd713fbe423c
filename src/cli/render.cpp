#include "cli/render.h"

#include <ctime>

#include "cli/text.h"

namespace ferrolink::cli {

namespace {

using Table = std::vector<std::vector<std::string>>;

// The member, or null when there is none: const access to a missing member must not happen.
const Json& field(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object()) return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::string text_of(const Json& value, std::string_view absent = "-") {
    if (value.is_string()) return value.get<std::string>();
    return std::string(absent);
}

std::string yes_no(const Json& value) {
    return value == true ? "yes" : "no";
}

void append_list(std::string& out, std::string_view heading, const Json& items) {
    if (!items.is_array() || items.empty()) return;
    out += heading;
    out += ":\n";
    for (const auto& item : items) out += "  - " + text_of(item, "") + "\n";
}

std::string local_time(const Json& seconds) {
    if (!seconds.is_number_integer()) return "-";
    const std::time_t time = seconds.get<std::int64_t>();
    std::tm parts{};
    if (::localtime_r(&time, &parts) == nullptr) return "-";
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

void append_client_notes(std::string& out, const Json& client) {
    const std::string name = text_of(field(client, "client"));
    const Json& compatibility = field(client, "compatibility");
    for (const auto& warning : field(compatibility, "warnings"))
        out += name + ": warning: " + text_of(warning, "") + "\n";
    if (field(compatibility, "blocked").is_string())
        out += name + ": blocked: " + text_of(field(compatibility, "blocked")) + "\n";
    if (field(client, "pending") == true)
        out += name + ": an import was interrupted; run `ferrolink restore`\n";
}

std::string verdict(const Json& capability) {
    const std::string status = text_of(field(capability, "status"), "unknown");
    const std::string reason = text_of(field(capability, "reason"), "");
    return reason.empty() ? status : status + " (" + reason + ")";
}

}  // namespace

void print_status(const Json& status, std::string& out) {
    Table table{{"CLIENT", "INSTALLED", "VERSION", "BACKUP", "PENDING", "CONFIG"}};
    for (const auto& client : field(status, "clients")) {
        const Json& compatibility = field(client, "compatibility");
        std::string config = text_of(field(client, "configPath"));
        if (field(client, "configExists") != true) config += " (not there yet)";
        table.push_back(
            {text_of(field(client, "client")), yes_no(field(compatibility, "installed")),
             text_of(field(compatibility, "version")), yes_no(field(client, "hasBackup")),
             yes_no(field(client, "pending")), config});
    }
    if (field(status, "sandbox") == true)
        out += "Test mode: the files below the given home directory.\n\n";
    out += format_table(table);
    std::string notes;
    for (const auto& client : field(status, "clients")) append_client_notes(notes, client);
    if (!notes.empty()) out += "\n" + notes;
}

void print_models(const Json& discovery, std::string& out) {
    const std::string client = text_of(field(discovery, "client"));
    const bool claude = client.starts_with("claude");
    const Json& verdicts = field(field(discovery, "capabilities"), "models");
    Table table{{"ID", "NAME"}};
    if (claude) table.front().insert(table.front().end(), {"MESSAGES", "TOOL SEARCH"});
    for (const auto& model : field(discovery, "models")) {
        const std::string id = text_of(field(model, "id"));
        std::vector<std::string> row{id, text_of(field(model, "name"))};
        if (claude) {
            const Json& entry = field(verdicts, id.c_str());
            row.push_back(verdict(field(entry, "messages")));
            row.push_back(verdict(field(entry, "claude_tool_search")));
        }
        table.push_back(std::move(row));
    }
    out += std::to_string(field(discovery, "models").size()) + " models at " +
           text_of(field(discovery, "baseUrl")) + " for " + client + ":\n\n";
    out += format_table(table);
}

void print_preview(const Json& preview, std::string& out) {
    out += "Summary: " + text_of(field(preview, "summary"), "") + "\n";
    append_list(out, "Details", field(preview, "details"));
    append_list(out, "Warnings", field(preview, "warnings"));
    if (field(preview, "blocked").is_string())
        out += "Blocked: " + text_of(field(preview, "blocked")) + "\n";
    out += "\n";
}

void print_changes(const Json& changes, std::string& out) {
    for (const auto& file : field(changes, "files")) {
        if (field(file, "changed") != true) {
            out += text_of(field(file, "path")) + ": unchanged\n";
            continue;
        }
        out += text_of(field(file, "diff"), "");
    }
}

void print_import_result(const Json& result, std::string& out) {
    out += "\nImported into " + text_of(field(result, "client")) + ": " +
           text_of(field(result, "configPath"));
    out += field(result, "changed") == true ? "\n" : " (already up to date, nothing written)\n";
    out += "Station: " + text_of(field(result, "baseUrl")) + "\n";
    out += "Default model: " + text_of(field(result, "model")) + "\n";
    std::string selected;
    for (const auto& model : field(result, "selectedModels"))
        selected += (selected.empty() ? "" : ", ") + text_of(model);
    out += "Models: " + selected + "\n";
    append_list(out, "Warnings", field(result, "warnings"));
    if (field(result, "nextSteps").empty()) return;
    out += "Next steps:\n";
    int number = 1;
    for (const auto& step : field(result, "nextSteps"))
        out += "  " + std::to_string(number++) + ". " + text_of(step) + "\n";
}

void print_restore_points(const Json& points, std::string& out) {
    Table table{{"CLIENT", "RESTORE POINT", "IMPORTED AT", "FILES"}};
    std::string details;
    for (const auto& point : points) {
        const std::string client = text_of(field(point, "client"));
        std::string state = field(point, "available") != true ? "none"
                            : field(point, "pending") == true ? "interrupted import"
                                                              : "available";
        table.push_back({client, state, local_time(field(point, "createdAt")),
                         std::to_string(field(point, "files").size())});
        if (field(point, "error").is_string())
            details += client + ": " + text_of(field(point, "error")) + "\n";
        for (const auto& file : field(point, "files")) {
            details +=
                client + ": " + text_of(field(file, "label")) + "  " + text_of(field(file, "path"));
            if (field(file, "existedBefore") != true)
                details += "  (did not exist before; will be deleted)";
            if (field(file, "modifiedSinceImport") == true)
                details += "  (modified since the import; only --overwrite-modified restores it)";
            details += "\n";
        }
    }
    out += format_table(table);
    if (!details.empty()) out += "\n" + details;
    out += "\n";
}

void print_restore_result(const Json& result, std::string& out) {
    out += "Restored " + std::to_string(result.value("restoredFiles", 0)) + " file(s) of " +
           text_of(field(result, "client")) + ".\n";
    out += "What the files held before the restore was saved in " +
           text_of(field(result, "safetyBackupPath")) + "\n";
}

}  // namespace ferrolink::cli
