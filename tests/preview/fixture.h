#pragma once

// A private home, a selection as the preview receives it, and stand-ins for the
// client detection and the process environment that record whether the
// environment was consulted at all.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "support.h"

namespace ferrolink::preview {

using capabilities::State;
using capabilities::unverified_note;
using setup_options::ToolSearchMode;

// Supported by default, so a test spells out just the verdicts it wants to differ.
struct Verdicts {
    State messages = State::Supported;
    State tool_search = State::Supported;
};

// The list of selected models must not be empty, because its first entry becomes the default
// model. Models without an entry in verdicts get no capability record.
inline models::PreparedSelection selection_for(Client client, std::vector<std::string> selected,
                                               const std::map<std::string, Verdicts>& verdicts = {},
                                               ToolSearchMode mode = ToolSearchMode::Auto) {
    models::PreparedSelection selection{};
    selection.client = client;
    selection.api_key = "sk-relay-0123456789";
    selection.root = "https://relay.example.com";
    // Has to come before the move below, which empties the list.
    selection.default_model = selected.front();
    selection.selected_models = std::move(selected);
    selection.tool_search = mode;
    for (const auto& [model, verdict] : verdicts) {
        selection.capabilities.models[model] = {.messages = {verdict.messages, ""},
                                                .claude_tool_search = {verdict.tool_search, ""}};
    }
    return selection;
}

class PreviewTest : public ::testing::Test {
  protected:
    /// The home's paths, as the start-up paths of a real run or of test mode.
    paths::Paths start_paths(bool sandboxed) const {
        paths::Paths paths = home.paths();
        paths.sandbox = sandboxed;
        return paths;
    }

    Result<SetupPreview> run(const models::PreparedSelection& selection, bool sandboxed = true) {
        detail::Surroundings surroundings{
            .inspect = [this](const paths::Paths&, Client) { return detected; },
            .environment = {.variable =
                                [this](std::string_view name) -> std::optional<std::string> {
                                environment_consulted = true;
                                for (const auto& entry : environment)
                                    if (entry.name == name) return entry.value;
                                return std::nullopt;
                            },
                            .account_home = [] { return std::optional<std::string>(); }},
            .environment_entries =
                [this] {
                    environment_consulted = true;
                    return environment;
                },
        };
        // As an import runs it: one check of the options, one reading of the files.
        if (auto valid = selection.options.validate(selection.client, selection.selected_models);
            !valid) {
            return fail(valid.error());
        }
        auto files = read_client(start_paths(sandboxed), selection.client);
        if (!files) return fail(files.error());
        return detail::preview(*files, selection, surroundings);
    }

    testing::TempHome home;
    // Starts as an installed client with one warning and no block, so a warning list that begins
    // with "detected" has passed the detection's warnings on.
    compatibility::Compatibility detected{
        .installed = true, .version = {}, .warnings = {"detected"}, .blocked = {}};
    std::vector<detail::EnvironmentEntry> environment;
    bool environment_consulted = false;
};

}  // namespace ferrolink::preview
