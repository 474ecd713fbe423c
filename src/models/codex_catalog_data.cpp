// The built-in parts of the Codex model catalog, kept as JSON text so that they
// read like the file they end up in.
#include "models/codex_catalog_data.h"

namespace ferrolink::models::detail {

// The starting point of every entry, parsed anew by each build_codex_catalog call; text that is
// not valid JSON would make every build fail. Many values here never reach the catalog:
// fresh_entry resets the names, context sizes, reasoning levels, summaries flag and modalities,
// and entry() sets the slug, visibility and priority. The rest, such as base_instructions,
// shell_type and truncation_policy, carries through unless the station's element has a member of
// the same name. Keep effective_context_window_percent: a model without a bundled row takes its 95
// from here, and check_context refuses an entry that lacks it.
const std::string_view codex_template_entry = R"json({
  "slug": "native-responses-template",
  "display_name": "native-responses-template",
  "description": "native-responses-template",
  "base_instructions": "You are Codex, a coding agent. You work in the user's repository through the tools you are given: read the code before you change it, keep each change small and focused on the task, follow the conventions the project already has, run its tests when you can, and say plainly what you changed and what you could not verify.",
  "default_reasoning_level": "high",
  "supported_reasoning_levels": [
    {"effort": "none", "description": "Disable Thinking"},
    {"effort": "high", "description": "Enabled Thinking"}
  ],
  "shell_type": "shell_command",
  "visibility": "list",
  "supported_in_api": true,
  "priority": 0,
  "supports_reasoning_summaries": true,
  "default_reasoning_summary": "none",
  "support_verbosity": false,
  "truncation_policy": {"mode": "bytes", "limit": 10000},
  "supports_parallel_tool_calls": false,
  "supports_image_detail_original": false,
  "context_window": 262144,
  "max_context_window": 262144,
  "effective_context_window_percent": 95,
  "experimental_supported_tools": [],
  "input_modalities": ["text", "image"],
  "supports_search_tool": false
})json";

// Known models by exact id: reasoning levels and context sizes.
const std::string_view codex_capability_table = R"json({
  "gpt-5.3-codex": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.4": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 1000000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.2-codex": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.1-codex-max": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.1-codex": {"default": "medium", "levels": ["low", "medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.2": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.1": {"default": "medium", "levels": ["low", "medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5-codex": {"default": "medium", "levels": ["low", "medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5": {"default": "medium", "levels": ["minimal", "low", "medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-oss-120b": {"default": "medium", "levels": ["low", "medium", "high"], "context_window": 128000, "max_context_window": 128000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-oss-20b": {"default": "medium", "levels": ["low", "medium", "high"], "context_window": 128000, "max_context_window": 128000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.1-codex-mini": {"default": "medium", "levels": ["medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5-codex-mini": {"default": "medium", "levels": ["medium", "high"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.5": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.4-mini": {"default": "medium", "levels": ["low", "medium", "high", "xhigh"], "context_window": 272000, "max_context_window": 272000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-6-astra": {"default": "low", "levels": ["low", "medium", "high", "xhigh", "max", "ultra"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95, "multi_agent_reasoning_effort": "xhigh"},
  "gpt-6.1-sol": {"default": "low", "levels": ["low", "medium", "high", "xhigh", "max", "ultra"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95, "multi_agent_reasoning_effort": "xhigh"},
  "gpt-6-sol": {"default": "medium", "levels": ["low", "medium", "high", "xhigh", "max", "ultra"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-6-luna": {"default": "medium", "levels": ["low", "medium", "high", "xhigh", "max"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.6-sol": {"default": "low", "levels": ["low", "medium", "high", "xhigh", "max", "ultra"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.6-terra": {"default": "medium", "levels": ["low", "medium", "high", "xhigh", "max", "ultra"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95},
  "gpt-5.6-luna": {"default": "medium", "levels": ["low", "medium", "high", "xhigh", "max"], "context_window": 272000, "max_context_window": 872000, "auto_compact_token_limit": null, "effective_context_window_percent": 95}
})json";

}  // namespace ferrolink::models::detail
