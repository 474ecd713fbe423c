#pragma once

#include <string_view>

namespace ferrolink::models::detail {

/// The entry every Codex catalog entry starts from.
extern const std::string_view codex_template_entry;
/// Model id to its default reasoning level ("default"), its levels ("levels"),
/// its four context fields and optionally "multi_agent_reasoning_effort".
extern const std::string_view codex_capability_table;

}  // namespace ferrolink::models::detail
