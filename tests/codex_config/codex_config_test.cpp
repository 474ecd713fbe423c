/*
 * Checks how the Codex configuration is read into an editable TOML document, and two questions
 * asked of that document before an import: whether a profile is active and whether a provider
 * table uses a reserved name. The first test goes through real files under a temporary home; the
 * others parse literals with the parsed helper.
 */
#include "codex_config/codex_config.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ferrolink::codex_config {
namespace {

// A text that does not parse fails the test here but yields an empty document, so the remaining
// rows of a table still run.
patch::toml::Document parsed(std::string_view text) {
    auto document = patch::toml::parse("config.toml", text);
    EXPECT_TRUE(document) << document.error().display();
    return std::move(document).value_or(patch::toml::Document{});
}

TEST(CodexConfig, ReadsTheFileOnceIntoTheDocumentItEdits) {
    testing::TempHome home;
    const auto file = home.paths().target(paths::FileKind::CodexConfig);
    auto absent = read(home.paths());
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_EQ(absent->file, file);
    // A missing file is no error: contents stays empty to tell it from a file that exists but is
    // blank, while the document is ready to edit.
    EXPECT_EQ(absent->contents, std::nullopt);
    EXPECT_EQ(absent->document.render(), "");

    testing::write_file(file, "model = \"m\" # mine\n");
    auto present = read(home.paths());
    ASSERT_TRUE(present) << present.error();
    EXPECT_EQ(present->contents, "model = \"m\" # mine\n");
    // Rendering an unedited document gives back the bytes read, comment included.
    EXPECT_EQ(present->document.render(), *present->contents);

    testing::write_file(file, "model = \n");
    auto invalid = read(home.paths());
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(invalid.error().starts_with("无法解析 " + file.string() + "（第 1 行"))
        << invalid.error();
}

// Only a top-level string that is not blank after trimming counts as an active profile. Defining
// [profiles.work] does not select it, and a value of another type is ignored rather than refused.
TEST(CodexConfig, AProfileNamedAtTheTopRefusesTheImport) {
    const std::optional<std::string> refused =
        "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";
    const struct {
        const char* config;
        std::optional<std::string> refusal;
    } rows[] = {
        {"", std::nullopt},
        {"profile = \"work\"\n", refused},
        {"profile = \" fast \"\n", refused},
        {"profile = \"  \"\n", std::nullopt},
        {"profile = \"\"\n", std::nullopt},
        {"profile = 1\n", std::nullopt},
        {"[profiles.work]\nmodel = \"m\"\n", std::nullopt},
        {"[tools]\nprofile = \"work\"\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        EXPECT_EQ(profile_refusal(parsed(row.config)), row.refusal);
    }
}

// Only keys directly under model_providers count, whether written as table headers or as an inline
// table. The match is case-sensitive, so OpenAI is free, and a model_providers that is a plain
// string has no names to check.
TEST(CodexConfig, FindsProviderTablesUnderReservedNames) {
    const struct {
        const char* config;
        bool reserved;
    } rows[] = {
        {"", false},
        {"[model_providers.my-relay]\nname = \"r\"\n", false},
        {"[model_providers.ollama]\nname = \"o\"\n", true},
        {"[model_providers.my-relay]\n[model_providers.openai]\n", true},
        {"model_providers = { lmstudio = { name = \"l\" } }\n", true},
        {"model_providers = \"openai\"\n", false},
        {"[model_providers.OpenAI]\n", false},
        {"[other.openai]\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        EXPECT_EQ(has_reserved_provider(parsed(row.config)), row.reserved);
    }
}

}  // namespace
}  // namespace ferrolink::codex_config
