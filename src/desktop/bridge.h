#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "desktop/dispatcher.h"

namespace ferrolink::desktop {

/// One request to the dispatcher, as the page and the bridge send it.
struct Request {
    Json id;
    std::string cmd;
    Json args;
};

/// Reads {"id":…,"cmd":"…","args":{…}} strictly (the id and args may be left out), in
/// the words that both the window and the bridge answer a malformed request with.
Result<Request> decode_request(const Json& message);

/// Serves one JSON request per input line, {"id":…,"cmd":"…","args":{…}}, with one
/// answer line each, {"id":…,"ok":…} or {"id":…,"error":"…"}. Worker commands may
/// answer out of order; the id pairs them. A line over 4 MiB is answered with an
/// error and skipped. While 64 answers, or the answers to 16 MiB of requests, wait to
/// be written, no more input is read. Returns at end of input once every answer is out.
void serve_bridge(Dispatcher& dispatcher, std::istream& in, std::ostream& out);

}  // namespace ferrolink::desktop
