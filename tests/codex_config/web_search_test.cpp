/*
 * Checks which web_search value an import writes, given the chosen mode and the existing
 * configuration. Each row parses a TOML literal, sets the mode on otherwise default options and
 * compares the value or the refusal message.
 */
#include <gtest/gtest.h>

#include "codex_config/codex_config.h"

namespace ferrolink::codex_config {
namespace {

using setup_options::SetupOptions;
using setup_options::WebSearchMode;

constexpr std::string_view invalid_message =
    "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。";

// An explicit mode never looks at the old setting, so even web_search = true is replaced without
// complaint. Preserve gives "disabled" when the top-level key is absent, as with the one under
// [tools], and refuses a wrong type, an unknown word or different capitals.
TEST(WebSearchValue, AnExplicitChoiceWinsAndPreserveKeepsOnlyAValidSetting) {
    struct Row {
        WebSearchMode mode;
        const char* config;
        std::string_view expected;  // the value, or the message
    };
    const Row rows[] = {
        {WebSearchMode::Disabled, "web_search = \"live\"\n", "disabled"},
        {WebSearchMode::Cached, "", "cached"},
        {WebSearchMode::Live, "web_search = true\n", "live"},
        {WebSearchMode::Preserve, "model = \"m\"\n", "disabled"},
        {WebSearchMode::Preserve, "web_search = \"live\" # mine\n", "live"},
        {WebSearchMode::Preserve, "web_search = 'cached'\n", "cached"},
        {WebSearchMode::Preserve, "web_search = \"disabled\"\n", "disabled"},
        {WebSearchMode::Preserve, "web_search = true\n", invalid_message},
        {WebSearchMode::Preserve, "web_search = \"on\"\n", invalid_message},
        {WebSearchMode::Preserve, "web_search = \"Live\"\n", invalid_message},
        {WebSearchMode::Preserve, "[web_search]\nmode = \"live\"\n", invalid_message},
        {WebSearchMode::Preserve, "[tools]\nweb_search = \"live\"\n", "disabled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        auto config = patch::toml::parse("config.toml", std::string_view(row.config));
        ASSERT_TRUE(config) << config.error().display();
        SetupOptions options;
        options.web_search = row.mode;
        auto value = web_search_value(options, *config);
        // Value and message share one column, so a row passes only with the exact text of the
        // outcome it expects.
        EXPECT_EQ(value.has_value() ? *value : value.error(), row.expected);
    }
}

}  // namespace
}  // namespace ferrolink::codex_config
