#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "paths/paths.h"
#include "storage/storage.h"

namespace ferrolink::restore {

namespace fs = std::filesystem;
using paths::FileKind;
using paths::Paths;

/// One file a restore would put back.
struct RestoreFile {
    std::string label;
    /// The path recorded in the backup.
    std::string path;
    bool existed_before = false;
    /// The file holds neither its pre-import contents nor what the import wrote.
    bool modified_since_import = false;
};

/// What a restore of one client would do, as the restore dialog shows it.
struct RestorePoint {
    /// The storage name of the client.
    std::string client;
    bool available = false;
    /// The point comes from the marker of an interrupted import.
    bool pending = false;
    /// When the first import this point undoes was made.
    std::optional<std::int64_t> created_at;
    /// When the last import it undoes with it was made (later imports of the client
    /// keep the files from before the first one).
    std::optional<std::int64_t> last_import_at;
    std::vector<RestoreFile> files;
    /// Fingerprint of the record text and of every file's current contents.
    std::optional<std::string> review_id;
    /// Why no restore can be offered.
    std::optional<std::string> error;
};

/// A restore point together with exactly what it was built from.
struct Plan {
    RestorePoint point;
    /// The client's paths the point was built against.
    Paths client_paths;
    fs::path record_path;
    storage::LoadedBackup record;
    /// The contents of each entry's file when the point was built, in entry order.
    std::vector<std::optional<std::string>> current;
};

struct RestoreResult {
    std::string client;
    std::size_t restored_files = 0;
    std::string safety_backup_path;
    bool was_pending = false;
};

/// The label shown for a file of this kind.
std::string_view label(FileKind kind);

/// The restore point of one client, from its pending marker if an import was interrupted,
/// otherwise from its backup record.
Result<Plan> plan(const Paths& paths, Client client);

/// One point for each storage name, in the order claude-desktop, claude, claude-vscode,
/// codex; a point that cannot be built carries its message as its error.
std::vector<RestorePoint> list(const Paths& paths);

/// The plan of a restore the user asked for, checked as the restore checks it: `review_id`
/// must be that of the point the user saw, and files changed since the import may be
/// overwritten only with `overwrite_modified`. Takes no lock and writes nothing.
Result<Plan> review(const Paths& paths, Client client, std::string_view review_id,
                    bool overwrite_modified);

/// Puts the files of the planned record back, under the write lock, after saving what they
/// hold now in the state directory's recovery folder. `review_id` must be that of the point
/// the user saw; files changed since the import are overwritten only with `overwrite_modified`.
Result<RestoreResult> apply(const Paths& paths, Client client, std::string_view review_id,
                            bool overwrite_modified);

/// {"client","available","pending","createdAt","lastImportAt","files","reviewId","error"}
Json to_json(const RestorePoint& point);
/// {"client","restoredFiles","safetyBackupPath","wasPending"}
Json to_json(const RestoreResult& result);

}  // namespace ferrolink::restore
