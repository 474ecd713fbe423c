// The time of one preview_config, as the page asks for it while the user ticks
// models: the selection checked against a stored session (which builds the Codex
// catalog for Codex clients), then the preview over typical client files with the
// changes the import would write prepared from them, for each of the five clients, and for
// Codex over a 1 MiB config.toml made by the side-by-side benches' generator. The home is a
// fresh directory in test mode, so client detection does not run programs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/desktop.h"
#include "models/models.h"
#include "side_by_side/generated_input.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::Client;
using ferrolink::Json;
namespace desktop = ferrolink::desktop;
namespace models = ferrolink::models;
namespace paths = ferrolink::paths;

// Already holds a ferrolink provider table beside a comment, a foreign provider, MCP servers and a
// profile, so the preview starts from a config that has been imported into before. The 1 MiB
// benchmark replaces this text with a generated one.
constexpr const char* codex_config = R"text(# Codex
model = "gpt-5.4"
model_provider = "ferrolink"
model_reasoning_effort = "high"
approval_policy = "on-request"
sandbox_mode = "workspace-write"
web_search = "cached"
model_catalog_json = "/Users/me/.codex/ferrolink-models.json"

[model_providers.ferrolink]
name = "ferrolink"
base_url = "https://relay.example.com/v1"
wire_api = "responses"
experimental_bearer_token = "sk-relay-0123456789"
requires_openai_auth = false
supports_websockets = false

# my own relay
[model_providers.my-relay]
name = "Mine"
base_url = "https://mine.example/v1"
env_key = "MINE_KEY"

[mcp_servers.docs]
command = "docs-mcp"
args = ["--port", "7000"]
env = { DOCS_TOKEN = "t" }

[mcp_servers.browser]
command = "npx"
args = ["-y", "@example/browser-mcp"]

[profiles.fast]
model = "gpt-5-mini"

[tui]
notifications = true
)text";

// Strict JSON, unlike the VS Code text below: the env object mixes relay variables with one of the
// user's own, MY_PROJECT_ROOT.
constexpr const char* claude_settings = R"text({
  "$schema": "https://json.schemastore.org/claude-code-settings.json",
  "model": "claude-sonnet-4-5",
  "permissions": {
    "allow": ["Bash(npm run test:*)", "Bash(git status)", "Read(~/.zshrc)"],
    "deny": ["Bash(curl:*)", "Read(./.env)", "Read(./secrets/**)"],
    "defaultMode": "acceptEdits"
  },
  "env": {
    "ANTHROPIC_BASE_URL": "https://relay.example.com",
    "ANTHROPIC_AUTH_TOKEN": "sk-relay-0123456789",
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "ENABLE_TOOL_SEARCH": "true",
    "MY_PROJECT_ROOT": "/Users/me/src"
  },
  "hooks": {
    "PostToolUse": [{"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "npx prettier --write"}]}]
  },
  "statusLine": {"type": "command", "command": "~/.claude/statusline.sh"},
  "includeCoAuthoredBy": false,
  "cleanupPeriodDays": 30
}
)text";

// Line and block comments and trailing commas make this JSONC; a strict JSON parser would reject
// it.
constexpr const char* vscode_settings = R"text({
  // Editor
  "editor.fontSize": 14,
  "editor.formatOnSave": true,
  "editor.rulers": [100],
  "files.trimTrailingWhitespace": true,
  "workbench.colorTheme": "Default Dark Modern",
  "terminal.integrated.fontSize": 13,
  "git.autofetch": true,
  /* Claude Code */
  "claudeCode.environmentVariables": [
    {"name": "ANTHROPIC_BASE_URL", "value": "https://relay.example.com"},
    {"name": "ANTHROPIC_AUTH_TOKEN", "value": "sk-relay-0123456789"},
    {"name": "MY_VAR", "value": "1"},
  ],
  "claudeCode.disableLoginPrompt": true,
  "[python]": {"editor.defaultFormatter": "ms-python.black-formatter"},
}
)text";

// The sandbox home starts empty, so the parent directories are made first. The stream is a
// temporary that closes at the end of its statement, so the text is flushed before a preview reads
// the file.
void write(const fs::path& path, const char* text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Owns a temporary home holding the three client files and deletes the whole tree when destroyed,
// so it must outlive every run that is given home().
class Sandbox {
  public:
    Sandbox() {
        std::string pattern =
            (fs::temp_directory_path() / "ferrolink-preview-bench-XXXXXX").string();
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer,
        // and the pattern is the real directory name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_home = pattern;
        // run() derives its paths from the same home through the same function, so the files land
        // where the app is told to look.
        const auto paths = paths::Paths::for_home(m_home);
        write(paths.codex_dir / "config.toml", codex_config);
        write(paths.claude_dir / "settings.json", claude_settings);
        write(paths.vscode_settings, vscode_settings);
    }
    ~Sandbox() { fs::remove_all(m_home); }
    const fs::path& home() const { return m_home; }

  private:
    fs::path m_home;
};

// A station listing twenty models, five of them ticked.
models::Discovered discovered(Client client) {
    models::Discovered found;
    found.client = client;
    found.api_key = "sk-relay-0123456789";
    found.root = "https://relay.example.com";
    Json data = Json::array();
    for (const char* id :
         {"gpt-5.4", "gpt-5", "gpt-5.2-codex", "claude-sonnet-4-5", "claude-haiku-4-5"}) {
        data.push_back(
            {{"id", id}, {"object", "model"}, {"owned_by", "relay"}, {"context_window", 200000}});
        found.models.push_back({id, id});
        // Only the five named models get a capabilities entry, an empty one; the fifteen model-N
        // entries below get none.
        found.capabilities.models[id] = {};
    }
    for (int extra = 0; extra < 15; ++extra) {
        const std::string id = "model-" + std::to_string(extra);
        data.push_back({{"id", id}, {"object", "model"}, {"context_window", 128000}});
        found.models.push_back({id, id});
    }
    // Moves the array out, so this has to follow both loops; by then it holds 5 + 15 = 20 entries,
    // matching found.models.
    found.raw_catalog = Json{{"object", "list"}, {"data", std::move(data)}};
    return found;
}

// Builds the app, session and arguments once, outside the timed loop, so an iteration covers the
// command body, the check of its answer and the freeing of that answer.
void run(benchmark::State& state, Client client, const fs::path& home) {
    desktop::AppState app(paths::Paths::for_home(home));
    auto session = std::make_shared<const models::DiscoverySession>(
        models::DiscoverySession::create(discovered(client)));
    if (!app.store_session(session)) std::abort();
    const bool codex = ferrolink::is_codex_family(client);
    // Claude desktop takes Claude models only; others would stop its preview early.
    const Json selected =
        codex ? Json{"gpt-5.4", "gpt-5", "gpt-5.2-codex", "model-1", "model-2"}
        : client == Client::ClaudeDesktop
            ? Json{"claude-sonnet-4-5", "claude-haiku-4-5"}
            : Json{"claude-sonnet-4-5", "claude-haiku-4-5", "gpt-5.4", "model-1", "model-2"};
    // The default model has to be among those selected; here it is the first entry of whichever
    // list was chosen.
    const Json args = {{"input",
                        {{"discoveryId", session->discovery_id},
                         {"selectedModels", selected},
                         {"defaultModel", codex ? "gpt-5.4" : "claude-sonnet-4-5"}}}};
    const auto command = desktop::preview_config_command();
    for (auto _ : state) {
        auto answer = command.body(app, args);
        // A blocked preview may have done less work, so it ends the benchmark as an error instead
        // of giving a misleadingly short time. The failure test comes first because *answer may be
        // read only on success.
        if (!answer || !(*answer)["blocked"].is_null()) {
            state.SkipWithError(answer ? "the preview is blocked" : answer.error().c_str());
            // SkipWithError doesn't leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}

// The argument is cast straight to Client, so the registered range must match the enum's values.
// The label names the client, since the benchmark's own name shows just the number.
void preview_config(benchmark::State& state) {
    const auto client = static_cast<Client>(state.range(0));
    state.SetLabel(std::string(ferrolink::wire_name(client)));
    Sandbox sandbox;
    run(state, client, sandbox.home());
}

void preview_config_1mib_config(benchmark::State& state) {
    Sandbox sandbox;
    const fs::path config = paths::Paths::for_home(sandbox.home()).codex_dir / "config.toml";
    // Runs after the sandbox has made the directory and overwrites its small config.toml; the
    // other two files stay. On failure the state is already marked as skipped, so returning is
    // enough.
    if (!ferrolink::bench::generate_codex_config(state, config)) return;
    run(state, Client::Codex, sandbox.home());
}

// DenseRange includes both ends: 0, 1, 2, 3 and 4 give five runs, one per client.
BENCHMARK(preview_config)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(preview_config_1mib_config)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main(), so it stands outside the anonymous namespace.
BENCHMARK_MAIN();
