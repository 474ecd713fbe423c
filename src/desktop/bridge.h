#pragma once

#include <istream>
#include <ostream>

#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

/// Serves one JSON request per input line, {"id":…,"cmd":"…","args":{…}}, with one
/// answer line each, {"id":…,"ok":…} or {"id":…,"error":"…"}. Worker commands may
/// answer out of order; the id pairs them. A line over 4 MiB is answered with an
/// error and skipped. Returns at end of input once every answer is out.
void serve_bridge(Dispatcher& dispatcher, std::istream& in, std::ostream& out);

}  // namespace ferrolink::desktop
