#pragma once

#include <string>

#include "common/result.h"
#include "patch/toml/toml.h"
#include "setup_options/setup_options.h"

namespace ferrolink::setup_options {

/// The text to write as Codex's `web_search`: "disabled", "cached" or "live". Under
/// Preserve, a valid value already in `config` (the parsed config.toml) is kept and
/// an absent one gives "disabled"; any other existing value is refused, since the
/// user's intent cannot be guessed from it.
Result<std::string> web_search_value(const SetupOptions& options,
                                     const patch::toml::Document& config);

}  // namespace ferrolink::setup_options
