#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ferrolink {

/// The client entry points, in declaration order.
enum class Client { Claude, Codex, ClaudeDesktop, ClaudeVscode, CodexDesktop };

inline constexpr std::array<Client, 5> all_clients = {Client::Claude, Client::Codex,
                                                      Client::ClaudeDesktop, Client::ClaudeVscode,
                                                      Client::CodexDesktop};

std::string_view wire_name(Client client);
std::optional<Client> client_from_wire(std::string_view text);

/// The two Codex entry points share one set of files and one backup.
std::string_view storage_name(Client client);
bool is_codex_family(Client client);

}  // namespace ferrolink
