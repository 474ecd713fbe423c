#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capabilities/capabilities.h"
#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "models/discovery.h"
#include "setup_options/setup_options.h"

namespace ferrolink::models {

/// The models the user ticked, the default among them and the options: the
/// `input` argument of preview_config and import_config.
struct SelectionInput {
    std::string discovery_id;
    std::vector<std::string> selected_models;
    std::string default_model;
    setup_options::ToolSearchMode tool_search = setup_options::ToolSearchMode::Auto;
    setup_options::SetupOptions options;
    /// The client to prepare for, of the discovery's family; the discovery's own when none.
    /// One discovery serves every client of a family, since they ask the station alike.
    std::optional<Client> client;
    /// An import leaves the session in place, for the next client of a switch.
    bool keep_session = false;

    /// Decodes {"discoveryId", "selectedModels", "defaultModel", "toolSearch"?,
    /// "options"?, "client"?, "keepSession"?} strictly; `where` names the object in messages.
    static Result<SelectionInput> decode(const Json& value, std::string where);
};

/// A selection checked against its discovery, holding copies of everything a
/// preview or an import needs.
struct PreparedSelection {
    Client client;
    std::string api_key;
    std::string root;
    std::vector<std::string> selected_models;
    std::string default_model;
    setup_options::ToolSearchMode tool_search = setup_options::ToolSearchMode::Auto;
    setup_options::SetupOptions options;
    /// With the note when the station's routes are unverified.
    capabilities::RouteCapabilities capabilities;
    /// The Codex model catalog document, for Codex clients only; the import prints it.
    std::optional<Json> codex_catalog;
};

/// Whether the model can serve as a chat model; image, speech and embedding models
/// cannot, and a selection holding one is refused with `non_chat_model_message`.
bool is_chat_model(std::string_view id);
inline constexpr std::string_view non_chat_model_message =
    "图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。";

/// Checks the ticked models and the default against a discovery; the result
/// has tool search "auto" and default options.
Result<PreparedSelection> prepare_selection(const Discovered& discovered,
                                            const std::vector<std::string>& selected_models,
                                            const std::string& default_model);

}  // namespace ferrolink::models
