#pragma once

// Which station a client talks to now, read back from the client's own files: the
// user or another program may have changed them since our last import, so what we
// recorded is never taken for it.

#include <optional>
#include <string>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "paths/paths.h"

namespace ferrolink::connection {

/// A client's current station and models.
struct Connection {
    /// The station's API root as discovery normalises it, so that it compares with the
    /// roots of the station list; the address as written when it cannot be normalised.
    std::string base_url;
    /// The default model; none when the files name none.
    std::optional<std::string> model;
    /// Every model the files offer for this connection, the default first, each once.
    std::vector<std::string> models;

    bool operator==(const Connection&) const = default;
};

/// The connection the client's files set up, from its per-client `paths`; none when
/// no station address can be read from them (absent, unreadable or not pointing at
/// a station).
std::optional<Connection> read(const paths::Paths& paths, Client client);

/// {"baseUrl","model","models"}, to which the caller adds what it knows.
Json to_json(const Connection& connection);

}  // namespace ferrolink::connection
