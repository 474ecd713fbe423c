#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "paths/paths.h"

namespace ferrolink::compatibility {

namespace fs = std::filesystem;

/// What this machine tells about one client: installation, version, warnings and
/// a reason that would make an import pointless.
struct Compatibility {
    bool installed = false;
    std::optional<std::string> version;
    std::vector<std::string> warnings;
    std::optional<std::string> blocked;
};

/// Never fails: every problem met leaves the answer at its default.
Compatibility inspect(const paths::Paths& paths, Client client);

/// {"installed","version","warnings","blocked"} in that order.
Json to_json(const Compatibility& compatibility);

/// The texts an import shows after it succeeded, in display order.
std::vector<std::string> next_steps(Client client);

std::optional<fs::path> find_executable(const fs::path& home, std::string_view program);
std::optional<fs::path> app(const fs::path& home, const std::vector<std::string>& bundle_names);

}  // namespace ferrolink::compatibility
