// The pieces the shell wires together; private to the window module.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/desktop.h"

namespace ferrolink::window {

/// The scheme the embedded page is served on: ferrolink://localhost/index.html.
inline constexpr const char* page_scheme = "ferrolink";

/// Answers a request on the page scheme with an embedded file and the security policy.
void serve_embedded_file(WebKitURISchemeRequest* request, gpointer unused);

/// The page's bridge: {cmd, args} posted to the "ferrolink" handler go to the
/// dispatcher, and each answer resolves or rejects the page's Promise on the main thread.
void connect_bridge(WebKitUserContentManager* manager, desktop::Dispatcher& dispatcher);

/// The logo, decoded for the window icon; null when the build embedded none.
GdkPixbuf* load_logo(int size);

}  // namespace ferrolink::window
