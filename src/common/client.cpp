/*
 * Translates clients to fixed text names and back, and groups the two Codex entry points. Decoding
 * searches wire_name over all_clients, so a new client has to be added to both before its name is
 * recognised.
 */
#include "common/client.h"

namespace ferrolink {

std::string_view wire_name(Client client) {
    switch (client) {
        case Client::Claude:
            return "claude";
        case Client::Codex:
            return "codex";
        case Client::ClaudeDesktop:
            return "claude-desktop";
        case Client::ClaudeVscode:
            return "claude-vscode";
        case Client::CodexDesktop:
            return "codex-desktop";
    }
    return "claude";
}

std::optional<Client> client_from_wire(std::string_view text) {
    for (Client client : all_clients) {
        if (wire_name(client) == text) return client;
    }
    return std::nullopt;
}

std::string_view storage_name(Client client) {
    // CodexDesktop gives "codex", while ClaudeDesktop keeps its own "claude-desktop".
    return client == Client::CodexDesktop ? wire_name(Client::Codex) : wire_name(client);
}

bool is_codex_family(Client client) {
    return client == Client::Codex || client == Client::CodexDesktop;
}

}  // namespace ferrolink
