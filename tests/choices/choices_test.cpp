// The remembered choices: kept in one private file, read back as written, and never
// trusted beyond the rules an import's selection obeys.
#include "choices/choices.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ferrolink::choices {
namespace {

using setup_options::ArtifactMode;
using setup_options::ToolSearchMode;
using setup_options::WebSearchMode;

Choices claude_at(std::string base_url, std::int64_t imported_at = 100) {
    Choices entry{.base_url = std::move(base_url),
                  .client = Client::Claude,
                  .selected_models = {"claude-sonnet-4-5", "claude-haiku-4-5"},
                  .default_model = "claude-sonnet-4-5",
                  .tool_search = ToolSearchMode::Disabled,
                  .options = {},
                  .imported_at = imported_at};
    entry.options.claude_models = {{"haiku", "claude-haiku-4-5"}};
    entry.options.artifact_mode = ArtifactMode::Enabled;
    return entry;
}

Choices codex_at(std::string base_url, Client client, std::int64_t imported_at) {
    Choices entry{.base_url = std::move(base_url),
                  .client = client,
                  .selected_models = {"gpt-5.4"},
                  .default_model = "gpt-5.4",
                  .tool_search = ToolSearchMode::Auto,
                  .options = {},
                  .imported_at = imported_at};
    entry.options.web_search = WebSearchMode::Live;
    return entry;
}

TEST(Choices, ASavedRecordReadsBackWholeFromAPrivateFile) {
    testing::TempHome home;
    EXPECT_EQ(load(home.paths()).value(), Record{});
    const Record record = Record{}
                              .with(claude_at("https://a.example"))
                              .with(codex_at("https://b.example", Client::Codex, 200));
    ASSERT_TRUE(save(home.paths(), record));
    const auto file = home.paths().state_dir / "choices.json";
    EXPECT_EQ(testing::mode_of(file), 0600u);
    EXPECT_EQ(load(home.paths()).value(), record);
    EXPECT_EQ(testing::read_file(file).value(),
              R"({"version":1,"entries":[)"
              R"({"baseUrl":"https://b.example","client":"codex","selectedModels":["gpt-5.4"],)"
              R"("defaultModel":"gpt-5.4","toolSearch":"auto","options":{"claudeModels":{},)"
              R"("artifactMode":"preserve","webSearch":"live"},"importedAt":200},)"
              R"({"baseUrl":"https://a.example","client":"claude","selectedModels":)"
              R"(["claude-sonnet-4-5","claude-haiku-4-5"],"defaultModel":"claude-sonnet-4-5",)"
              R"("toolSearch":"disabled","options":{"claudeModels":{"haiku":"claude-haiku-4-5"},)"
              R"("artifactMode":"enabled","webSearch":"preserve"},"importedAt":100}]})");
}

TEST(Choices, AnImportReplacesTheEntryOfItsStationAndClientAndComesFirst) {
    Record record;
    for (const char* root : {"https://a.example", "https://b.example", "https://a.example"})
        record = record.with(claude_at(root));
    ASSERT_EQ(record.entries.size(), 2u);
    EXPECT_EQ(record.entries[0].base_url, "https://a.example");
    for (int i = 0; i < 60; ++i) record = record.with(claude_at("https://s" + std::to_string(i)));
    EXPECT_EQ(record.entries.size(), max_entries);
    EXPECT_EQ(record.entries.front().base_url, "https://s59");
}

TEST(Choices, TheLastImportOfAClientCountsItsSharedFiles) {
    const Record record = Record{}
                              .with(codex_at("https://old.example", Client::Codex, 100))
                              .with(codex_at("https://new.example", Client::CodexDesktop, 300))
                              .with(claude_at("https://c.example", 400));
    ASSERT_NE(record.last_import(Client::Codex), nullptr);
    EXPECT_EQ(record.last_import(Client::Codex)->base_url, "https://new.example");
    EXPECT_EQ(record.last_import(Client::ClaudeDesktop), nullptr);
    EXPECT_EQ(record.find("https://old.example", Client::Codex)->imported_at, 100);
    EXPECT_EQ(record.find("https://old.example", Client::CodexDesktop), nullptr);
}

TEST(Choices, MergingKeepsOwnEntriesAndAddsTheOthers) {
    const Record own = Record{}.with(claude_at("https://a.example", 5));
    const Record other =
        Record{}.with(claude_at("https://a.example", 0)).with(claude_at("https://b.example", 0));
    const Record merged = own.merged(other);
    ASSERT_EQ(merged.entries.size(), 2u);
    EXPECT_EQ(merged.entries[0].imported_at, 5);
    EXPECT_EQ(merged.entries[1].base_url, "https://b.example");
}

// As the window kept them in its own storage: no importedAt, and entries it would drop.
TEST(Choices, ReadingDropsEveryEntryThatBreaksARule) {
    const Json good = Json::parse(R"({"baseUrl":"https://a.example","client":"claude",
        "selectedModels":["m1","m2"],"defaultModel":"m2","toolSearch":"auto",
        "options":{"claudeModels":{"opus":"m1"},"artifactMode":"preserve","webSearch":"preserve"}})");
    const auto broken = [&](const char* key, Json value) {
        Json entry = good;
        entry[key] = std::move(value);
        return entry;
    };
    Json entries = Json::array({
        good,
        broken("baseUrl", ""),
        broken("client", "cursor"),
        broken("selectedModels", Json::array()),
        broken("selectedModels", Json::array({"m1", "m1"})),
        broken("defaultModel", "m3"),
        broken("toolSearch", "sometimes"),
        broken("options", Json::parse(R"({"claudeModels":{"opus":"m9"}})")),
        // Codex takes no Claude roles.
        broken("client", "codex"),
        broken("apiKey", "sk-never-kept"),
        good,
    });
    auto record = from_json(Json{{"version", 1}, {"entries", entries}});
    ASSERT_TRUE(record);
    ASSERT_EQ(record->entries.size(), 1u);
    EXPECT_EQ(record->entries[0].imported_at, 0);
    EXPECT_EQ(record->entries[0].options.claude_models.at("opus"), "m1");
    for (const Json& wrong : {Json::parse("[]"), Json::parse(R"({"version":2,"entries":[]})"),
                              Json::parse(R"({"version":1})")}) {
        EXPECT_EQ(from_json(wrong).error(), "记住的模型选择格式无效。");
    }
}

TEST(Choices, ADamagedFileReadsAsNoChoices) {
    testing::TempHome home;
    testing::write_file(home.paths().state_dir / "choices.json", "{\"version\":1,");
    EXPECT_EQ(load(home.paths()).value(), Record{});
}

}  // namespace
}  // namespace ferrolink::choices
