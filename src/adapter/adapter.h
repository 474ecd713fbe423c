#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "models/selection.h"
#include "paths/paths.h"
#include "preview/preview.h"
#include "storage/storage.h"

namespace ferrolink::adapter {

/// What a successful import reports.
struct ImportResult {
    Client client;
    std::string model;
    std::vector<std::string> selected_models;
    std::string base_url;
    /// Whether anything had to be written.
    bool changed = false;
    std::string config_path;
    std::vector<std::string> next_steps;
    /// The warnings of the preview computed inside the import, under the write lock.
    std::vector<std::string> warnings;
};

/// {"client","model","selectedModels","baseUrl","changed","configPath","nextSteps","warnings"}
Json to_json(const ImportResult& result);

/// Whether `prepare` takes the write lock before it reads the client's files.
enum class Locking {
    /// For an import: the lock is held from before the preview until it is dropped.
    Hold,
    /// For showing what an import would write: nothing is created, not even the lock
    /// file. The import prepares again under the lock, so a stale view is never written.
    None,
};

/// Everything an import decides before its commit.
struct PreparedImport {
    /// The client's own paths, which the changes' kinds refer to.
    paths::Paths paths;
    /// Empty unless prepared with Locking::Hold.
    std::optional<storage::WriteLock> lock;
    capabilities::SetupPreview preview;
    /// The client's files as the import would write them, prepared from their current contents.
    std::vector<storage::Change> changes;
};

/// The import up to its commit: the options are checked, the client's paths worked
/// out, the lock taken (with Locking::Hold), the preview computed again (its blocking
/// reason refuses) and the client's changes prepared. Writes nothing.
Result<PreparedImport> prepare(const paths::Paths& start_paths,
                               const models::PreparedSelection& selection, Locking locking);

/// Imports the selection into its client's files: under the write lock, the preview
/// is computed again (its blocking reason stops the import), the client's changes are
/// prepared from the files as they are now (`prepare`), and committed with a backup.
/// Nothing is written before the commit, and a refusal leaves every file as it was.
Result<ImportResult> apply(const paths::Paths& start_paths, models::PreparedSelection selection);

}  // namespace ferrolink::adapter
