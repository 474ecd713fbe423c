/*
 * Builds a Claude selection with a fixed key and station root, so that a test spells out only the
 * models and options it is about.
 */
#pragma once

// A prepared selection as the import receives it, for the Claude adapters' tests.

#include <string>
#include <vector>

#include "models/models.h"

namespace ferrolink::testing {

// The expected settings files repeat this key and the root below literally, so they have to change
// together.
inline constexpr std::string_view test_key = "sk-relay-0123456789";
inline constexpr std::string_view test_root = "https://relay.example.com";

inline models::PreparedSelection claude_selection(
    std::vector<std::string> selected, std::string default_model,
    std::map<std::string, std::string> claude_models = {},
    setup_options::ArtifactMode artifact_mode = setup_options::ArtifactMode::Preserve) {
    models::PreparedSelection selection{};
    selection.client = Client::Claude;
    selection.api_key = test_key;
    selection.root = test_root;
    selection.selected_models = std::move(selected);
    selection.default_model = std::move(default_model);
    selection.options.claude_models = std::move(claude_models);
    selection.options.artifact_mode = artifact_mode;
    return selection;
}

}  // namespace ferrolink::testing
