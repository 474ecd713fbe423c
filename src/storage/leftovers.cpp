/*
 * Finds abandoned temporaries in the state and recovery directories and deletes them, under the
 * caller's lock or one taken here.
 */
#include <algorithm>

#include "storage/storage.h"

namespace ferrolink::storage {

namespace {

bool names_state_file(const Paths& paths, std::string_view name) {
    return std::ranges::any_of(all_clients, [&](Client client) {
        return name == paths.state_file(client, true).filename().native() ||
               name == paths.state_file(client, false).filename().native();
    });
}

std::vector<fs::path> stale_state_temporaries(const Paths& paths) {
    auto found = stale_temporaries_in(
        paths.state_dir, [&](std::string_view name) { return names_state_file(paths, name); });
    auto copies = stale_temporaries_in(paths.recovery_dir(), paths::is_safety_copy_name);
    found.insert(found.end(), copies.begin(), copies.end());
    return found;
}

}  // namespace

void remove_stale_state_temporaries(const Paths& paths) {
    // A failed deletion does not stop the others.
    for (const fs::path& stale : stale_state_temporaries(paths)) (void)remove_file(stale);
}

void tidy_state_dir(const Paths& paths) {
    // Checked first because lock() would create the lock file even with nothing stale.
    if (stale_state_temporaries(paths).empty()) return;
    auto held = lock(paths);
    // Scans afresh, since a temporary seen before locking may have belonged to a write that has
    // finished.
    if (held) remove_stale_state_temporaries(paths);
}

}  // namespace ferrolink::storage
