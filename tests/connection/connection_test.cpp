// Each client's station and models, read back from the files as a user or an import
// may have left them.
#include "connection/connection.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ferrolink::connection {
namespace {

using paths::FileKind;

struct FileText {
    FileKind kind;
    std::string text;
};

struct ConnectionCase {
    std::string name;
    Client client;
    std::vector<FileText> files;
    std::optional<Connection> expected;
};

void PrintTo(const ConnectionCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace

void PrintTo(const Connection& connection, std::ostream* out) {
    *out << to_compact_json(to_json(connection));
}

namespace {

class ReadConnection : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ReadConnection, FromTheClientsOwnFiles) {
    testing::TempHome home;
    const auto& c = GetParam();
    for (const auto& file : c.files) {
        std::string text = testing::replace_all(file.text, "@HOME@", home.home().string());
        testing::write_file(home.paths().target(file.kind), text);
    }
    EXPECT_EQ(read(home.paths(), c.client), c.expected);
}

const std::string codex_config = R"(model = "gpt-5.4"
model_provider = "relay"
model_catalog_json = "@HOME@/.codex/ferrolink-models.json"

[model_providers.relay]
name = "relay"
base_url = "https://Relay.Example/api/v1/"
)";

INSTANTIATE_TEST_SUITE_P(
    Clients, ReadConnection,
    ::testing::Values(
        ConnectionCase{
            "codex_provider_and_catalog",
            Client::Codex,
            {{FileKind::CodexConfig, codex_config},
             {FileKind::CodexCatalog,
              R"({"models":[{"slug":"gpt-5.4-mini"},{"slug":"gpt-5.4"},{"x":1}]})"}},
            Connection{"https://relay.example/api", "gpt-5.4", {"gpt-5.4", "gpt-5.4-mini"}}},
        ConnectionCase{"codex_desktop_reads_the_same_file",
                       Client::CodexDesktop,
                       {{FileKind::CodexConfig, codex_config}},
                       Connection{"https://relay.example/api", "gpt-5.4", {"gpt-5.4"}}},
        // Codex's own provider talks to no station.
        ConnectionCase{"codex_without_provider",
                       Client::Codex,
                       {{FileKind::CodexConfig, "model = \"gpt-5.4\"\n"}},
                       std::nullopt},
        ConnectionCase{"codex_provider_without_table",
                       Client::Codex,
                       {{FileKind::CodexConfig, "model_provider = \"gone\"\n"}},
                       std::nullopt},
        ConnectionCase{"codex_invalid_toml",
                       Client::Codex,
                       {{FileKind::CodexConfig, "model = \n"}},
                       std::nullopt},
        ConnectionCase{"no_files", Client::Claude, {}, std::nullopt},
        ConnectionCase{
            "claude_env_and_models",
            Client::Claude,
            {{FileKind::ClaudeSettings,
              "\xEF\xBB\xBF"
              R"({"model":"claude-sonnet-4-5","availableModels":["claude-haiku-4-5","claude-sonnet-4-5"],
                  "env":{"ANTHROPIC_BASE_URL":"http://127.0.0.1:8080/v1"}})"}},
            Connection{"http://127.0.0.1:8080",
                       "claude-sonnet-4-5",
                       {"claude-sonnet-4-5", "claude-haiku-4-5"}}},
        // An address that is not a station's root is shown as it is written.
        ConnectionCase{"claude_address_kept_as_written",
                       Client::Claude,
                       {{FileKind::ClaudeSettings,
                         R"({"env":{"ANTHROPIC_BASE_URL":"http://relay.example"}})"}},
                       Connection{"http://relay.example", std::nullopt, {}}},
        ConnectionCase{"claude_without_base_url",
                       Client::Claude,
                       {{FileKind::ClaudeSettings, R"({"model":"opus","env":{}})"}},
                       std::nullopt},
        ConnectionCase{"claude_not_json",
                       Client::Claude,
                       {{FileKind::ClaudeSettings, R"({"env":)"}},
                       std::nullopt},
        ConnectionCase{"vscode_environment_list",
                       Client::ClaudeVscode,
                       {{FileKind::ClaudeVscode,
                         R"({// comments as VS Code allows them
                  "claudeCode.environmentVariables":[{"name":"OTHER","value":"x"},
                    {"name":"ANTHROPIC_BASE_URL","value":"https://relay.example"}],})"},
                        {FileKind::ClaudeSettings, R"({"model":"claude-opus-4-1"})"}},
                       Connection{"https://relay.example", "claude-opus-4-1", {"claude-opus-4-1"}}},
        ConnectionCase{"vscode_without_the_variable",
                       Client::ClaudeVscode,
                       {{FileKind::ClaudeVscode,
                         R"({"claudeCode.environmentVariables":[{"name":"A","value":"b"}]})"}},
                       std::nullopt},
        ConnectionCase{
            "desktop_gateway",
            Client::ClaudeDesktop,
            {{FileKind::ClaudeDesktopProfile,
              R"({"inferenceGatewayBaseUrl":"https://relay.example/","inferenceModels":["claude-opus-4-1","claude-sonnet-4-5",3]})"}},
            Connection{"https://relay.example",
                       "claude-opus-4-1",
                       {"claude-opus-4-1", "claude-sonnet-4-5"}}},
        ConnectionCase{"desktop_without_gateway",
                       Client::ClaudeDesktop,
                       {{FileKind::ClaudeDesktopProfile, R"({"inferenceModels":["m"]})"}},
                       std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ConnectionJson, NamesTheStationTheDefaultAndTheModels) {
    EXPECT_EQ(to_compact_json(to_json({"https://relay.example", std::nullopt, {}})),
              R"({"baseUrl":"https://relay.example","model":null,"models":[]})");
    EXPECT_EQ(to_compact_json(to_json({"https://r.example", "m", {"m", "n"}})),
              R"({"baseUrl":"https://r.example","model":"m","models":["m","n"]})");
}

}  // namespace
}  // namespace ferrolink::connection
