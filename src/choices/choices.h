#pragma once

// What the user chose at each station for each client in the last successful import
// (the ticked models, the default, tool search and the options), kept in one file of
// the state directory so that every face starts from the same choices. Model ids,
// modes and a station's address only: never a key.

#include <cstdint>
#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "paths/paths.h"
#include "setup_options/setup_options.h"

namespace ferrolink::choices {

/// Enough for every station with every client used lately; older entries make room.
inline constexpr std::size_t max_entries = 50;

struct Choices {
    /// The station's API root.
    std::string base_url;
    Client client = Client::Claude;
    std::vector<std::string> selected_models;
    std::string default_model;
    setup_options::ToolSearchMode tool_search = setup_options::ToolSearchMode::Auto;
    setup_options::SetupOptions options;
    /// Seconds since 1970; 0 when not known (entries taken over from the window's own list).
    std::int64_t imported_at = 0;

    bool operator==(const Choices&) const = default;
};

/// One entry per station and client, the most recently imported first.
struct Record {
    std::vector<Choices> entries;

    /// The choices of the station and client, if any.
    const Choices* find(std::string_view base_url, Client client) const;
    /// The most recent import into the client's files: codex and codex-desktop share them.
    const Choices* last_import(Client client) const;
    /// The record with `imported` first, replacing the entry of its station and client.
    Record with(Choices imported) const;
    /// The record with the entries of `other` for the stations and clients it lacks,
    /// after its own.
    Record merged(const Record& other) const;

    bool operator==(const Record&) const = default;
};

/// {"version":1,"entries":[{"baseUrl","client","selectedModels","defaultModel",
/// "toolSearch","options":{"claudeModels","artifactMode","webSearch"},"importedAt"}]}
Json to_json(const Record& record);

/// Reads a record as written by `to_json` (importedAt may be missing), dropping every
/// entry that breaks a rule and every entry past `max_entries`; a value that is not a
/// record of version 1 is refused.
Result<Record> from_json(const Json& value);

/// The record kept in the state directory; empty when there is none, and when the file
/// cannot be understood (a damaged file only costs the convenience).
Result<Record> load(const paths::Paths& paths);

/// Replaces the kept record in one step, readable by the user alone.
Result<void> save(const paths::Paths& paths, const Record& record);

}  // namespace ferrolink::choices
