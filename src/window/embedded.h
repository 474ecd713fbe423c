// The page's files, compiled into the executable gzip-compressed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ferrolink::window {

struct EmbeddedFile {
    /// The request path, "/index.html", "/assets/index-3f2a.js".
    std::string_view path;
    std::string_view content_type;
    /// The whole gzip stream; WebKit ignores Content-Encoding on a custom scheme,
    /// so the file is decompressed in the process while it is served.
    std::span<const unsigned char> gzip;
    std::size_t size;
};

/// Every embedded file, sorted by path. Generated at build time.
std::span<const EmbeddedFile> embedded_files();

/// The security policy every embedded file is served with. The page talks to the
/// process only through WebKit's script-message channel, which connect-src does not
/// govern, so connect-src allows no endpoint at all.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'none'";

/// The file that answers a request path: the embedded file itself, or the page
/// "/index.html" for any path that is not embedded, so that a reload always shows
/// the wizard. Null only when the build embedded no index.html.
const EmbeddedFile* file_for_path(std::string_view request_path);

}  // namespace ferrolink::window
