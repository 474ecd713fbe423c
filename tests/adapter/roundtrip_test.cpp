// Generated round trips, in the manner of toml++'s: every layout a user may give a
// client's settings file (one line or several, comments before, between and after the
// members, trailing commas, LF, CRLF or lone CR line ends, a byte-order mark, an
// empty object), crossed with the import's edits of that file. Each result is read
// back: it must parse, hold what the same import gives for the same members written
// plainly, keep the text of every member the import does not own and whatever
// surrounds the object, and come out of a second import unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "claude_config/claude_config.h"
#include "codex_config/codex_config.h"
#include "desktop_config/desktop_config.h"
#include "patch/json/json.h"
#include "patch/jsonc/jsonc.h"
#include "selection.h"
#include "support.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::adapter {
namespace {

using paths::FileKind;
using testing::TempHome;
using testing::write_file;

constexpr std::string_view bom = "\xEF\xBB\xBF";

/// A member as the user wrote it; the import may rewrite an owned one.
struct Member {
    std::string text;
    bool owned = false;
};

enum class Comments { None, Before, Between, After };

struct JsonLayout {
    bool multi_line = false;
    Comments comments = Comments::None;
    bool trailing_comma = false;
    std::string_view newline = "\n";
    bool bom = false;
    bool final_newline = false;
};

std::string render(const std::vector<Member>& members, const JsonLayout& layout) {
    const std::string nl(layout.newline);
    std::string text = layout.bom ? std::string(bom) : "";
    if (layout.comments == Comments::Before) text += "// my settings" + nl;
    text += "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const bool last = i + 1 == members.size();
        text += layout.multi_line ? nl + "    " : (i == 0 ? "" : " ");
        text += members[i].text;
        if (!last || layout.trailing_comma) text += ",";
        if (layout.comments == Comments::Between && !last) {
            text += layout.multi_line ? " // note" : " /* note */";
        }
    }
    if (members.empty() && layout.comments == Comments::Between) text += " /* empty */ ";
    if (layout.comments == Comments::After) {
        text += " // last" + nl;
    } else if (layout.multi_line && !members.empty()) {
        text += nl;
    }
    text += "}";
    if (layout.final_newline) text += nl;
    return text;
}

std::vector<JsonLayout> json_layouts(bool comments_allowed) {
    std::vector<JsonLayout> layouts;
    const std::vector<Comments> kinds =
        comments_allowed
            ? std::vector{Comments::None, Comments::Before, Comments::Between, Comments::After}
            : std::vector{Comments::None};
    for (bool multi : {false, true}) {
        for (Comments comments : kinds) {
            for (bool trailing : comments_allowed ? std::vector{false, true} : std::vector{false}) {
                for (std::string_view newline : {"\n", "\r\n", "\r"}) {
                    for (bool with_bom : {false, true}) {
                        for (bool final_newline : {false, true}) {
                            layouts.push_back(
                                {multi, comments, trailing, newline, with_bom, final_newline});
                        }
                    }
                }
            }
        }
    }
    return layouts;
}

/// One client file and the import's edit of it.
struct JsonClient {
    std::string name;
    FileKind kind;
    bool comments_allowed;
    /// The members of each content: an empty object, the user's own, and the user's
    /// with members the import owns among them.
    std::vector<std::vector<Member>> contents;
    std::function<Result<std::string>(const paths::Paths&, bool tool_search)> import;
};

Result<std::string> after_of(Result<storage::Change> change) {
    if (!change) return fail(change.error());
    return change->after;
}

const models::PreparedSelection selection =
    testing::claude_selection({"claude-sonnet-4-5", "claude-haiku-4-5"}, "claude-sonnet-4-5");

std::vector<JsonClient> json_clients() {
    const Member permissions{R"j("permissions": {"allow": ["Bash(ls:*)"], "deny": [ ]})j"};
    const Member theme{R"j("theme": "d\u0061rk")j"};
    const Member number{R"j("cleanupPeriodDays": 3.50e1)j"};
    const Member font{R"j("editor.fontSize": 14)j"};
    const Member exclude{R"j("files.exclude": {"**/.git": true, "x": [1, 2.50]})j"};
    const Member servers{R"j("mcpServers": {"fs": {"command": "npx", "args": ["-y", "x"]}})j"};
    return {
        {"Claude Code settings.json",
         FileKind::ClaudeSettings,
         false,
         {{},
          {permissions, theme, number},
          {permissions,
           {R"j("env": {"MY_VAR": "1", "ANTHROPIC_BASE_URL": "old", "ANTHROPIC_API_KEY": "k"})j",
            true},
           theme,
           {R"j("model": "old")j", true},
           {R"j("apiKeyHelper": "x")j", true},
           number}},
         [](const paths::Paths& paths, bool tool_search) {
             auto settings = claude_config::read_settings(paths);
             if (!settings) return Result<std::string>(std::unexpected(settings.error()));
             return after_of(claude_config::settings_change(*settings, selection, tool_search));
         }},
        {"VS Code settings.json",
         FileKind::ClaudeVscode,
         true,
         {{},
          {font, exclude},
          {font,
           {R"j("claudeCode.environmentVariables": [{"name": "MY_VAR", "value": "x"}, {"name": "ANTHROPIC_API_KEY", "value": "old"}])j",
            true},
           {R"j("claudeCode.disableLoginPrompt": false)j", true},
           exclude}},
         [](const paths::Paths& paths, bool tool_search) {
             auto settings = vscode_config::read(paths);
             if (!settings) return Result<std::string>(std::unexpected(settings.error()));
             return after_of(vscode_config::change(std::move(*settings), selection, tool_search));
         }},
        {"Claude desktop claude_desktop_config.json",
         FileKind::ClaudeDesktopConfig,
         false,
         {{},
          {servers, {R"j("globalShortcut": "Ctrl+Space")j"}},
          {{R"j("deploymentMode": "1p")j", true},
           servers,
           {R"j("enterpriseConfig": {"inferenceProvider": "x", "keep": 1})j", true}}},
         [](const paths::Paths& paths, bool tool_search) -> Result<std::string> {
             auto changes = desktop_config::changes(paths, selection, tool_search);
             if (!changes) return fail(changes.error());
             for (const auto& change : *changes) {
                 if (change.kind == FileKind::ClaudeDesktopConfig) {
                     return change.after;
                 }
             }
             return fail("no change of the desktop configuration");
         }},
    };
}

// The value a client reads, in member order: JSON with comments for VS Code,
// strict JSON otherwise, leading byte-order marks skipped.
std::optional<Json> read_back(std::string_view text, bool comments_allowed) {
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    if (!comments_allowed) {
        auto value = patch::json::read(text);
        return value ? std::optional<Json>(std::move(*value)) : std::nullopt;
    }
    auto tree = patch::jsonc::Document::parse(std::string(text));
    if (!tree) return std::nullopt;
    auto value = tree->decode();
    return value ? std::optional<Json>(std::move(*value)) : std::nullopt;
}

// The user's texts, in their order, somewhere in `text`.
::testing::AssertionResult keeps_in_order(std::string_view text,
                                          const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& part : parts) {
        at = text.find(part, at);
        if (at == std::string_view::npos) return ::testing::AssertionFailure() << "lost: " << part;
        at += part.size();
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> kept_parts(const std::vector<Member>& members, std::string_view input,
                                    bool comments_allowed) {
    std::vector<std::string> parts;
    // What lies before the object and after it.
    parts.push_back(std::string(input.substr(0, input.find('{'))));
    for (const auto& member : members) {
        if (!member.owned) parts.push_back(member.text);
    }
    if (comments_allowed && input.contains("// last")) parts.push_back("// last");
    parts.push_back(std::string(input.substr(input.rfind('}'))));
    return parts;
}

TEST(GeneratedRoundTrip, JsonSettingsInEveryLayoutKeepWhatTheImportDoesNotOwn) {
    TempHome home;
    std::size_t cases = 0;
    for (const auto& client : json_clients()) {
        const auto file = client.kind == FileKind::ClaudeVscode ? home.paths().vscode_settings
                                                                : home.paths().target(client.kind);
        auto import_of = [&](const std::string& text, bool tool_search) {
            write_file(file, text);
            return client.import(home.paths(), tool_search);
        };
        for (const auto& members : client.contents) {
            for (bool tool_search : {false, true}) {
                auto plain = import_of(render(members, {}), tool_search);
                ASSERT_TRUE(plain) << client.name << ": " << plain.error();
                const auto expected = read_back(*plain, client.comments_allowed);
                ASSERT_TRUE(expected) << *plain;
                for (const auto& layout : json_layouts(client.comments_allowed)) {
                    ++cases;
                    const std::string input = render(members, layout);
                    SCOPED_TRACE(client.name + "\n" + input);
                    auto after = import_of(input, tool_search);
                    ASSERT_TRUE(after) << after.error();
                    const auto value = read_back(*after, client.comments_allowed);
                    ASSERT_TRUE(value) << *after;
                    EXPECT_EQ(value->dump(), expected->dump()) << *after;
                    EXPECT_TRUE(
                        keeps_in_order(*after, kept_parts(members, input, client.comments_allowed)))
                        << *after;
                    auto again = import_of(*after, tool_search);
                    ASSERT_TRUE(again) << again.error();
                    EXPECT_EQ(*again, *after);
                }
            }
        }
    }
    RecordProperty("cases", static_cast<int>(cases));
    std::cout << "JSON and JSON-with-comments round trips: " << cases << " cases\n";
}

// TOML: config.toml for Codex, as lines of top-level keys and tables.
struct TomlContent {
    std::vector<Member> keys;
    std::vector<std::pair<std::string, std::vector<Member>>> tables;
};

struct TomlLayout {
    Comments comments = Comments::None;
    std::string_view newline = "\n";
    bool bom = false;
    bool final_newline = true;
};

std::string render(const TomlContent& content, const TomlLayout& layout) {
    const std::string nl(layout.newline);
    std::vector<std::string> lines;
    if (layout.comments == Comments::Before) lines.push_back("# my Codex settings");
    auto add = [&](const Member& member) {
        lines.push_back(member.text + (layout.comments == Comments::Between ? "  # note" : ""));
    };
    for (const auto& key : content.keys) add(key);
    for (const auto& [header, keys] : content.tables) {
        if (layout.comments == Comments::Between) lines.push_back("# the next table");
        lines.push_back(header);
        for (const auto& key : keys) add(key);
    }
    if (layout.comments == Comments::After) lines.push_back("# the end");
    std::string text = layout.bom ? std::string(bom) : "";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || layout.final_newline) text += nl;
    }
    return text;
}

models::PreparedSelection codex_selection() {
    models::PreparedSelection codex{};
    codex.client = Client::Codex;
    codex.api_key = "sk-relay-0123456789";
    codex.root = "https://relay.example.com/api";
    codex.selected_models = {"gpt-5", "gpt-5.4"};
    codex.default_model = "gpt-5";
    auto catalog = models::build_codex_catalog(Json::object(), codex.selected_models);
    EXPECT_TRUE(catalog.has_value());
    codex.codex_catalog = catalog.value_or(Json());
    return codex;
}

TEST(GeneratedRoundTrip, CodexConfigInEveryLayoutKeepsWhatTheImportDoesNotOwn) {
    TempHome home;
    const auto file = home.paths().target(FileKind::CodexConfig);
    const auto codex = codex_selection();
    const Member approval{R"j(approval_policy = "never")j"};
    const Member effort{R"j(model_reasoning_effort = 'high')j"};
    const std::pair<std::string, std::vector<Member>> project{R"j([projects."/home/me/src"])j",
                                                              {{R"j(trust_level = "trusted")j"}}};
    const std::vector<TomlContent> contents = {
        {},
        {{approval, effort}, {project}},
        {{{R"j(model = "old")j", true}, approval, {R"j(model_provider = "openai")j", true}},
         {project,
          {"[model_providers.ferrolink]",
           {{R"j(name = "old")j", true}, {R"j(base_url = "https://old.example/v1")j", true}}},
          {"[model_providers.mine]", {{R"j(name = "mine")j"}}}}},
        // The import's provider goes into the inline table, which stays inline.
        {{approval, {R"j(model_providers = { mine = { name = "mine" } })j", true}}, {}},
    };
    auto import_of = [&](const std::string& text) -> Result<std::string> {
        write_file(file, text);
        auto config = codex_config::read(home.paths());
        if (!config) return fail(config.error());
        auto changes =
            codex_config::changes(home.paths(), codex, codex.codex_catalog, std::move(*config));
        if (!changes) return fail(changes.error());
        return changes->changes.back().after;
    };
    auto read_back = [&](const std::string& text) { return patch::toml::parse(file, text); };
    std::size_t cases = 0;
    for (const auto& content : contents) {
        auto plain = import_of(render(content, {}));
        ASSERT_TRUE(plain) << plain.error();
        auto expected = read_back(*plain);
        ASSERT_TRUE(expected) << *plain;
        for (Comments comments :
             {Comments::None, Comments::Before, Comments::Between, Comments::After}) {
            for (std::string_view newline : {"\n", "\r\n"}) {
                for (bool with_bom : {false, true}) {
                    for (bool final_newline : {false, true}) {
                        ++cases;
                        const std::string input =
                            render(content, {comments, newline, with_bom, final_newline});
                        SCOPED_TRACE(input);
                        auto after = import_of(input);
                        ASSERT_TRUE(after) << after.error();
                        auto value = read_back(*after);
                        ASSERT_TRUE(value) << value.error().display() << "\n" << *after;
                        EXPECT_TRUE(value->to_value() == expected->to_value()) << *after;
                        std::vector<std::string> kept;
                        for (const auto& key : content.keys) {
                            if (!key.owned) kept.push_back(key.text);
                        }
                        for (const auto& [header, keys] : content.tables) {
                            if (std::ranges::any_of(keys, &Member::owned)) continue;
                            kept.push_back(header);
                            for (const auto& key : keys) kept.push_back(key.text);
                        }
                        if (comments == Comments::Before) kept.insert(kept.begin(), "# my Codex");
                        if (with_bom) kept.insert(kept.begin(), std::string(bom));
                        EXPECT_TRUE(keeps_in_order(*after, kept)) << *after;
                        auto again = import_of(*after);
                        ASSERT_TRUE(again) << again.error();
                        EXPECT_EQ(*again, *after);
                    }
                }
            }
        }
    }
    RecordProperty("cases", static_cast<int>(cases));
    std::cout << "TOML round trips: " << cases << " cases\n";
}

}  // namespace
}  // namespace ferrolink::adapter
