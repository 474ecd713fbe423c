#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "common/text_range.h"
#include "models/models.h"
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

/// Whether an import into `client` can take the model `id`, as the window marks the
/// station's models: a chat model; for Claude desktop, a model of the families it
/// offers; for a Claude client, a model whose messages route the station does not
/// report as unsupported (`messages`). Each of these the import refuses.
bool accepts_model(Client client, std::string_view id, capabilities::State messages);

/// Why an import into `client` refuses the model `id` whatever else is ticked, in the
/// import's own words, by the rules of `accepts_model`; nothing when it takes it.
std::optional<std::string> model_refusal(Client client, std::string_view id,
                                         capabilities::State messages);

/// `model_refusal` for every model of a discovery (in the order of its models), for
/// its client; reads no file.
std::vector<std::optional<std::string>> model_refusals(const models::Discovered& discovered);

/// The same and, for Codex, the model catalog's checks as the import makes them with the
/// files under `start_paths` (Codex's models cache and the catalog on disk). Reads files
/// but writes nothing.
std::vector<std::optional<std::string>> model_refusals(const paths::Paths& start_paths,
                                                       const models::Discovered& discovered);

/// Whether `prepare` takes the write lock before it reads the client's files.
enum class Locking {
    /// For an import: the lock is held from before the preview until it is dropped.
    Hold,
    /// For showing what an import would write: nothing is created, not even the lock
    /// file. The import prepares again under the lock, so a stale view is never written.
    None,
};

using ferrolink::ChangeSecrets;

/// The secrets of a change that its adapter placed from the document it edited.
struct PlacedSecrets {
    paths::FileKind kind;
    /// Nothing when a secret of either side could not be placed.
    std::optional<ChangeSecrets> secrets;
};

/// Everything an import decides before its commit.
struct PreparedImport {
    /// The client's own paths, which the changes' kinds refer to.
    paths::Paths paths;
    /// Empty unless prepared with Locking::Hold.
    std::optional<storage::WriteLock> lock;
    preview::SetupPreview preview;
    /// The client's files as the import would write them, prepared from their current contents.
    std::vector<storage::Change> changes;
    /// For the changes made on a parse of their file (Codex's config.toml), where their
    /// secrets stand, so that showing them needs no second reading.
    std::vector<PlacedSecrets> placed_secrets;
};

/// The import up to its commit: the options are checked, the client's paths worked
/// out, the lock taken (with Locking::Hold), the preview computed again (its blocking
/// reason refuses) and the client's changes prepared. Writes nothing.
Result<PreparedImport> prepare(const paths::Paths& start_paths, models::PreparedSelection selection,
                               Locking locking);

/// The import prepared for review, without the lock: the setup preview as the import
/// would compute it, and the changes when it is not blocked. When the client's changes
/// cannot be prepared, their message is the preview's blocking reason, so that a
/// preview that is not blocked promises an import that is not refused before its
/// commit. Writes nothing, not even the lock file.
Result<PreparedImport> review(const paths::Paths& start_paths, models::PreparedSelection selection);

/// Imports the selection into its client's files: under the write lock, the preview
/// is computed again (its blocking reason stops the import), the client's changes are
/// prepared from the files as they are now (`prepare`), and committed with a backup.
/// Nothing is written before the commit, and a refusal leaves every file as it was.
Result<ImportResult> apply(const paths::Paths& start_paths, models::PreparedSelection selection);

/// Where the text of a client file of `kind` holds secrets, sorted: the values of every
/// key path an adapter fills with an API key, and those where an older key or credential
/// of the same client is kept, whatever they hold. Nothing when the text cannot be read
/// as that kind of file, so that its secrets cannot be told apart.
std::optional<std::vector<TextRange>> secret_ranges(paths::FileKind kind, std::string_view text);

/// Where both sides of a change of a file of `kind` hold secrets, found in their text
/// (an absent side holds none); nothing when either side's cannot be placed.
std::optional<ChangeSecrets> change_secrets(paths::FileKind kind, std::string_view before,
                                            std::string_view after);

/// The same for one of `prepared`'s changes: as its adapter placed them, when it did.
std::optional<ChangeSecrets> change_secrets(const PreparedImport& prepared,
                                            const storage::Change& change);

}  // namespace ferrolink::adapter
