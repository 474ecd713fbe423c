#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace ferrolink::capabilities {

/// A station's verdict on one ability of a route; the wire names are
/// "supported", "unsupported" and "unknown".
enum class State { Supported, Unsupported, Unknown };

std::string_view wire_name(State state);
std::optional<State> state_from_wire(std::string_view text);

struct Capability {
    State status = State::Unknown;
    std::string reason;

    bool operator==(const Capability&) const = default;
};

/// The verdicts for one model.
struct ModelCapabilities {
    /// Whether the route serves the model to a Claude client (Anthropic-style messages).
    Capability messages;
    /// Whether the route supports Claude Code's on-demand tool loading (tool search).
    Capability claude_tool_search;

    bool operator==(const ModelCapabilities&) const = default;
};

/// The verdicts of one station for one API key.
struct RouteCapabilities {
    /// Keyed by model identifier, in ascending byte order.
    std::map<std::string, ModelCapabilities, std::less<>> models;
    /// Why the routes count as unverified; never part of the JSON encoding.
    std::optional<std::string> note;

    /// The verdicts for `model`, or the defaults (unknown) when the station gave none.
    ModelCapabilities lookup(std::string_view model) const;
};

/// The note of a session whose station gave no valid capability document.
inline constexpr std::string_view unverified_note =
    "中转站未返回有效的线路能力验证信息，按未验证处理。";

/// No verdicts, and the note that the routes are unverified.
RouteCapabilities unverified();

/// Reads the station's route-capability document from its text. One malformed part
/// rejects the whole document, so that no verdict is taken from a station that gets
/// the format wrong; members this system does not know are ignored; nothing when the
/// text is not one JSON document. Of a key repeated inside one object, the last
/// value counts. The document is checked as it is read, never built whole.
std::optional<RouteCapabilities> parse(std::string_view text);

/// The same, keeping the verdicts on the `offered` models alone (the whole document
/// is still checked): a station may name far more models than its catalog offers,
/// and verdicts on those would only swell the session and the page's answer.
std::optional<RouteCapabilities> parse(std::string_view text,
                                       const std::vector<std::string>& offered);

/// The encoding for the page: {"models": {id: {"messages": {"status", "reason"},
/// "claude_tool_search": {...}}}}, every member written, models in key order.
Json to_json(const RouteCapabilities& capabilities);

}  // namespace ferrolink::capabilities
