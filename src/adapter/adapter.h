#pragma once

#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "models/selection.h"
#include "paths/paths.h"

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

/// Imports the selection into its client's files: under the write lock, the preview
/// is computed again (its blocking reason stops the import), the client's changes are
/// prepared from the files as they are now, and committed with a backup. Nothing is
/// written before the commit, and a refusal leaves every file as it was.
Result<ImportResult> apply(const paths::Paths& start_paths, models::PreparedSelection selection);

}  // namespace ferrolink::adapter
