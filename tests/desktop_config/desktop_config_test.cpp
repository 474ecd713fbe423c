/*
 * Checks which model IDs the Claude desktop import accepts and what text it would give the four
 * desktop configuration files. A test describes the files before an import; `changes_of` writes
 * them to a temporary home and calls `changes`, and `check_changes` compares the returned records
 * with the expected texts. The arrays of files follow the order of `file_kinds`, so position 1 is
 * the library index throughout. Refusals are compared by message, including which of several
 * problems is reported first.
 */
#include "desktop_config/desktop_config.h"

#include <gtest/gtest.h>

#include "selection.h"
#include "support.h"

namespace ferrolink::desktop_config {
namespace {

using paths::FileKind;

TEST(SupportedModelId, AcceptsOnlyClaudeFamilies) {
    // Matching ignores case and allows an `anthropic/` prefix but not `openrouter/`. The family
    // must directly follow `claude-`, which rules out `claude-3-5-sonnet`, and something must
    // follow the family's hyphen, which rules out `claude-sonnet-`. A bracketed suffix such as
    // `[1m]` is refused too.
    const std::pair<std::string_view, bool> cases[] = {
        {"claude-sonnet-4-5", true},
        {"Claude-Opus-4-1", true},
        {"anthropic/claude-haiku-4-5", true},
        {"ANTHROPIC/CLAUDE-FABLE-1", true},
        {"claude-sonnet-", false},
        {"claude-3-5-sonnet", false},
        {"claude-opus-4[1m]", false},
        {"gpt-5", false},
        {"anthropic/", false},
        {"openrouter/claude-sonnet-4-5", false},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(supported_model_id(id), expected) << id;
}

constexpr FileKind file_kinds[] = {FileKind::ClaudeDesktopProfile, FileKind::ClaudeDesktopMeta,
                                   FileKind::ClaudeThreepConfig, FileKind::ClaudeDesktopConfig};

// The four files in the order of `file_kinds`; nothing for a file that does not exist.
using Files = std::array<std::optional<std::string>, 4>;

// The Claude selection helper is reused and only the client changed. Opus is given last in the
// list, and the expected profiles have it first.
models::PreparedSelection desktop_selection() {
    auto selection =
        testing::claude_selection({"claude-sonnet-4-5", "claude-opus-4-1"}, "claude-opus-4-1");
    selection.client = Client::ClaudeDesktop;
    return selection;
}

Result<std::vector<storage::Change>> changes_of(const testing::TempHome& home, const Files& files,
                                                const models::PreparedSelection& selection,
                                                bool tool_search) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]) testing::write_file(home.paths().target(file_kinds[i]), *files[i]);
    }
    return changes(home.paths(), selection, tool_search);
}

void check_changes(const Files& before, const Files& after, bool tool_search) {
    testing::TempHome home;
    auto result = changes_of(home, before, desktop_selection(), tool_search);
    ASSERT_TRUE(result) << result.error();
    // The size is asserted because the loop indexes the result. Four records are required even
    // when some of the files did not exist.
    ASSERT_EQ(result->size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(paths::wire_name(file_kinds[i]));
        EXPECT_EQ((*result)[i].kind, file_kinds[i]);
        EXPECT_EQ((*result)[i].before, before[i]);
        EXPECT_EQ((*result)[i].after, after[i]);
    }
}

const std::string deployment = "{\n  \"deploymentMode\": \"3p\"\n}";

TEST(DesktopChanges, CreatesTheProfileAndAppliesIt) {
    check_changes({},
                  {R"({
  "inferenceProvider": "gateway",
  "inferenceGatewayBaseUrl": "https://relay.example.com",
  "inferenceGatewayApiKey": "sk-relay-0123456789",
  "inferenceGatewayAuthScheme": "bearer",
  "inferenceCredentialKind": "static",
  "modelDiscoveryEnabled": false,
  "toolSearchEnabled": true,
  "inferenceModels": [
    "claude-opus-4-1",
    "claude-sonnet-4-5"
  ]
})",
                   R"({
  "entries": [
    {
      "id": "761c488f-5a98-4c98-bac9-8b667c5be40a",
      "name": "ferrolink"
    }
  ],
  "appliedId": "761c488f-5a98-4c98-bac9-8b667c5be40a"
})",
                   deployment, deployment},
                  true);
}

TEST(DesktopChanges, KeepsWhatTheAppAndTheUserWroteElsewhere) {
    // The profile is indented by four spaces and ends in a newline, the index is compact, and the
    // third file is absent. The index already has the ferrolink ID under another name and has a
    // different profile applied.
    const Files before = {
        R"({
    "name": "Old gateway",
    "inferenceProvider": "bedrock",
    "toolSearchEnabled": true,
    "inferenceModels": [
        "claude-3-opus"
    ],
    "notes": "kept"
}
)",
        R"({"entries":[{"id":"0d9a6c2e-1111-2222-3333-444455556666","name":"Work"},)"
        R"({"id":"761c488f-5a98-4c98-bac9-8b667c5be40a","name":"relay","createdAt":1700000000}],)"
        R"("appliedId":"0d9a6c2e-1111-2222-3333-444455556666","version":2})",
        std::nullopt,
        R"({
  "enterpriseConfig": {
    "inferenceProvider": "gateway",
    "inferenceGatewayApiKey": "sk-old",
    "disableAutoUpdates": true
  },
  "preferences": {
    "menuBarEnabled": false
  },
  "deploymentMode": "1p"
})",
    };
    // In the profile, existing keys change in place, new ones are appended, and the indentation
    // and final newline survive. The index keeps the other entry and `createdAt` but renames and
    // applies its own, printed with two spaces. `enterpriseConfig` loses only its two inference
    // keys, and `deploymentMode` goes from 1p to 3p.
    const Files after = {
        R"({
    "name": "Old gateway",
    "inferenceProvider": "gateway",
    "toolSearchEnabled": false,
    "inferenceModels": [
        "claude-opus-4-1",
        "claude-sonnet-4-5"
    ],
    "notes": "kept",
    "inferenceGatewayBaseUrl": "https://relay.example.com",
    "inferenceGatewayApiKey": "sk-relay-0123456789",
    "inferenceGatewayAuthScheme": "bearer",
    "inferenceCredentialKind": "static",
    "modelDiscoveryEnabled": false
}
)",
        R"({
  "entries": [
    {
      "id": "0d9a6c2e-1111-2222-3333-444455556666",
      "name": "Work"
    },
    {
      "id": "761c488f-5a98-4c98-bac9-8b667c5be40a",
      "name": "ferrolink",
      "createdAt": 1700000000
    }
  ],
  "appliedId": "761c488f-5a98-4c98-bac9-8b667c5be40a",
  "version": 2
})",
        deployment,
        R"({
  "enterpriseConfig": {
    "disableAutoUpdates": true
  },
  "preferences": {
    "menuBarEnabled": false
  },
  "deploymentMode": "3p"
})",
    };
    check_changes(before, after, false);
}

struct IndexCase {
    std::string name;
    std::string index;
    std::string expected;  // the new index, or the message
    bool fails = true;
};

TEST(DesktopChanges, ChecksTheLibraryIndex) {
    const std::string empty_index = R"({
  "entries": [
    {
      "id": "761c488f-5a98-4c98-bac9-8b667c5be40a",
      "name": "ferrolink"
    }
  ],
  "appliedId": "761c488f-5a98-4c98-bac9-8b667c5be40a"
})";
    const std::string unrecognised = "Claude 桌面配置目录包含无法识别的条目，未修改配置。";
    // Blanks and byte-order marks count as an empty index, even two marks in a row. In the row
    // that is not JSON, the stray `}` is character 14 after the mark, and the expected column 15
    // fits counting the mark as one column.
    const IndexCase cases[] = {
        {"only blanks", " \r\n\t", empty_index, false},
        {"only byte-order marks and blanks", "\xEF\xBB\xBF\xEF\xBB\xBF \n", empty_index, false},
        {"a byte-order mark before the object", "\xEF\xBB\xBF{}", empty_index, false},
        {"not JSON", "\xEF\xBB\xBF{\"entries\": [}",
         "Claude 桌面配置不是有效 JSON（{file} 第 1 行第 15 列），未修改配置。"},
        {"not an object", "[]", "Claude 桌面配置格式不正确，未修改配置。"},
        {"entries is an object", R"({"entries": {}})",
         "Claude 桌面配置目录的 entries 格式无效，未修改配置。"},
        {"an entry that is a string", R"({"entries": ["761c488f"]})", unrecognised},
        {"an entry without an id", R"({"entries": [{"name": "x"}]})", unrecognised},
        {"an id that is a number", R"({"entries": [{"id": 7}]})", unrecognised},
        {"the same id twice", R"({"entries": [{"id": "a"}, {"id": "a", "name": "b"}]})",
         "Claude 桌面配置目录包含重复的 profile ID，请合并后再导入。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempHome home;
        auto result = changes_of(home, {std::nullopt, c.index}, desktop_selection(), true);
        if (c.fails) {
            ASSERT_FALSE(result);
            const auto index = home.paths().target(paths::FileKind::ClaudeDesktopMeta);
            // The home is temporary, so the table holds `{file}` where the real path goes.
            EXPECT_EQ(result.error(), testing::replace_all(c.expected, "{file}", index.string()));
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ((*result)[1].after, c.expected);
        }
    }
}

TEST(DesktopChanges, RefusesBeforeWritingAnything) {
    testing::TempHome home;
    // The profile and the index are both broken, so the two refusals below also show the order of
    // the checks: the model first, then the profile.
    const Files unparsable = {"{\"inferenceModels\": [", "not json", "", ""};
    auto selection = desktop_selection();
    selection.selected_models.push_back("gpt-5");
    auto refused = changes_of(home, unparsable, selection, true);
    ASSERT_FALSE(refused);  // the model is refused before any file is read
    EXPECT_EQ(refused.error(),
              "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* "
              "模型 ID。"
              "请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。");

    auto broken_profile = changes(home.paths(), desktop_selection(), true);
    ASSERT_FALSE(broken_profile);
    const std::string profile = home.paths().target(FileKind::ClaudeDesktopProfile).string();
    // The profile text is 21 characters long, so parsing fails just past its end, at column 22.
    // Only the start of the message is compared; what follows the colon is left open.
    EXPECT_TRUE(broken_profile.error().starts_with("无法解析 " + profile + "（第 1 行第 22 列）: "))
        << broken_profile.error();
}

}  // namespace
}  // namespace ferrolink::desktop_config
