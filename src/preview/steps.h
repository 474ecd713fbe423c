#pragma once

#include "preview/preview.h"

// The client-family halves of the preview, each continuing a result that the
// common start has filled with the detection's warnings and blocking reason.
namespace ferrolink::preview::detail {

/// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

Result<void> preview_codex(SetupPreview& result, const paths::Paths& paths,
                           const codex_config::Config& codex,
                           const models::PreparedSelection& selection,
                           const compatibility::Compatibility& compatibility);

void preview_claude(SetupPreview& result, const ClientFiles& files,
                    const models::PreparedSelection& selection,
                    const compatibility::Compatibility& compatibility,
                    const Surroundings& surroundings);

}  // namespace ferrolink::preview::detail
