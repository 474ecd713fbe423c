// What the keyring tests share: a private GNOME Keyring as this process's Secret Service,
// and a look inside it with the keyring's own command-line tool.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ferrolink::testing {

// Every test of this program runs with a GNOME Keyring of its own, unlocked with a
// throw-away password, as the session's Secret Service: DBUS_SESSION_BUS_ADDRESS names its
// bus for the whole program and the programs it starts, so no test ever reaches the
// keyring of the person running it.

/// What `secret-tool search --all` prints for the entries of our schema that match
/// `attribute value`: labels, attributes and secrets, one per line.
std::string secret_tool_search(const std::string& attribute, const std::string& value);

/// Stores an entry of our schema as another program would.
void secret_tool_store(const std::string& label, const std::string& secret,
                       const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace ferrolink::testing
