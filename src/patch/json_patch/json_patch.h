#pragma once

// The patch of a plain JSON settings file (Claude Code, Claude desktop), edited in
// place on the syntax tree: only the members the five lists name change, and every
// other byte of the file stays as it was.

#include "common/json.h"
#include "patch/patch.h"

namespace ferrolink::patch::json {

/// Reads the file as strict JSON. A member the patch sets or adds follows the layout
/// of the object it goes into (see jsonc::Document); a removed member takes its
/// comma and the spacing before it along. Where a name the patch sets is repeated in
/// one object, the last one, the one clients read, is set and the others removed;
/// other repeated names stay as they are.
struct JsonPatch final : LivePatch, PatchLists<Json> {
    LiveResult<std::string> apply(const std::filesystem::path& file,
                                  std::optional<std::string_view> contents) const override;
};

}  // namespace ferrolink::patch::json
