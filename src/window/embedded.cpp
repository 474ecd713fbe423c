/*
 * Looks up embedded files by binary search, which relies on the table being sorted by the same
 * string_view order that the comparison uses.
 */
#include "window/embedded.h"

#include <algorithm>

namespace ferrolink::window {

namespace {

const EmbeddedFile* find_exact(std::string_view path) {
    const auto files = embedded_files();
    const auto at = std::lower_bound(
        files.begin(), files.end(), path,
        [](const EmbeddedFile& file, std::string_view wanted) { return file.path < wanted; });
    // lower_bound gives the first path not less than the wanted one, so equality still has to be
    // checked.
    return at != files.end() && at->path == path ? &*at : nullptr;
}

}  // namespace

const EmbeddedFile* file_for_path(std::string_view request_path) {
    if (const auto* file = find_exact(request_path)) return file;
    return find_exact("/index.html");
}

}  // namespace ferrolink::window
