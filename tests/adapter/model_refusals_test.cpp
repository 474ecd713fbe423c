// What the discovery says of each model before it is ticked: exactly what the import
// would refuse it with, had it been ticked alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "codex_config/codex_config.h"
#include "common/json.h"
#include "desktop_config/desktop_config.h"
#include "models/models.h"
#include "support.h"

namespace ferrolink::adapter {
namespace {

using paths::FileKind;
using testing::TempHome;
using testing::write_file;
using Refusals = std::vector<std::optional<std::string>>;

constexpr std::string_view root = "https://relay.example.com/api";
const std::string non_chat = "图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。";

std::string no_context(std::string_view model) {
    return "模型 " + std::string(model) +
           " 未提供上下文容量。请让中转站在模型目录中提供 "
           "context_window，或取消勾选该模型后重试；尚未修改客户端配置。";
}

models::Discovered discovered(Client client, const Json& catalog,
                              capabilities::RouteCapabilities capabilities = {}) {
    models::Discovered result{.client = client,
                              .api_key = "sk-relay-0123456789",
                              .root = std::string(root),
                              .models = {},
                              .raw_catalog = catalog,
                              .capabilities = std::move(capabilities)};
    for (const std::string& id : models::catalog_models(catalog))
        result.models.push_back({.id = id, .name = id});
    return result;
}

// The import's own answer for the model ticked alone, up to the commit: the selection
// check, then the Codex changes, which build and merge the catalog with the files.
std::optional<std::string> codex_import_refusal(const paths::Paths& paths,
                                                const models::Discovered& discovery,
                                                const std::string& model) {
    auto selection = models::prepare_selection(discovery, {model}, model);
    if (!selection) return selection.error();
    auto config = codex_config::read(paths);
    EXPECT_TRUE(config.has_value());
    auto changes =
        codex_config::changes(paths, *selection, selection->codex_catalog, std::move(*config));
    if (!changes) return changes.error();
    return std::nullopt;
}

class ModelRefusals : public ::testing::Test {
  protected:
    // Each refusal as expected, and each the one the import itself gives.
    void expect_refusals(const models::Discovered& discovery, const Refusals& expected) {
        const Refusals refusals = model_refusals(home.paths(), discovery);
        ASSERT_EQ(refusals.size(), discovery.models.size());
        EXPECT_EQ(refusals, expected);
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            const std::string& id = discovery.models[i].id;
            EXPECT_EQ(refusals[i], codex_import_refusal(home.paths(), discovery, id)) << id;
        }
    }

    TempHome home;
};

const Json station_catalog = parse_json(R"({"data":[
    {"id":"gpt-5.4"},
    {"id":"mystery"},
    {"id":"windowed","context_window":64000},
    {"id":"cached"},
    {"id":"odd-levels","supported_reasoning_levels":"high"},
    {"id":"dall-e-3","context_window":64000}
]})")
                                 .value();

TEST_F(ModelRefusals, CodexModelsWithoutAContextSizeAreRefusedUnlessCodexsCacheKnowsOne) {
    write_file(home.paths().codex_dir / "models_cache.json",
               R"({"models":[{"slug":"cached","context_window":128000}]})");
    const auto discovery = discovered(Client::Codex, station_catalog);
    expect_refusals(discovery, {std::nullopt, no_context("mystery"), std::nullopt, std::nullopt,
                                "模型的思考强度格式不正确，配置尚未写入。", non_chat});
    // Asked without the files, only what the id alone tells is marked; the preview of the
    // chosen models makes the catalog's checks.
    EXPECT_EQ(model_refusals(discovery), Refusals({std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt, non_chat}));
}

// A size the user wrote into the catalog of an earlier import to this station is kept
// by the next import, so the model is not refused; for another station it is not.
TEST_F(ModelRefusals, ACodexContextSizeTheUserEditedCounts) {
    const auto catalog_path = home.paths().target(FileKind::CodexCatalog);
    write_file(
        catalog_path,
        R"({"models":[{"slug":"mystery","context_window":50000,"max_context_window":50000}],)"
        R"("_ferrolink":{"generated_context":{"mystery":{"context_window":null,)"
        R"("max_context_window":null,"auto_compact_token_limit":null,)"
        R"("effective_context_window_percent":95}}}})");
    const std::string config = R"(model_provider = "ferrolink"
model_catalog_json = ")" + catalog_path.string() +
                               R"("

[model_providers.ferrolink]
base_url = "https://relay.example.com/api/v1"
)";
    write_file(home.paths().target(FileKind::CodexConfig), config);
    const Json catalog = Json::parse(R"({"data":[{"id":"mystery"},{"id":"other"}]})");
    expect_refusals(discovered(Client::Codex, catalog), {std::nullopt, no_context("other")});

    auto elsewhere = discovered(Client::CodexDesktop, catalog);
    elsewhere.root = "https://other.example.com";
    expect_refusals(elsewhere, {no_context("mystery"), no_context("other")});
}

TEST_F(ModelRefusals, ClaudeClientsRefuseByTheirOwnRules) {
    capabilities::RouteCapabilities routes;
    routes.models["claude-opus-4-1"].messages.status = capabilities::State::Unsupported;
    const Json catalog = Json::parse(
        R"({"data":[{"id":"claude-sonnet-4-5"},{"id":"claude-opus-4-1"},{"id":"gpt-4o"},{"id":"tts-1"}]})");
    const std::string route =
        "这些模型尚不支持当前客户端的对话协议：claude-opus-4-1。请选择其他模型或客户端。";
    const std::string desktop(desktop_config::unsupported_model_message);
    const std::vector<std::pair<Client, Refusals>> cases = {
        {Client::Claude, {std::nullopt, route, std::nullopt, non_chat}},
        {Client::ClaudeVscode, {std::nullopt, route, std::nullopt, non_chat}},
        {Client::ClaudeDesktop, {std::nullopt, route, desktop, non_chat}},
    };
    for (const auto& [client, expected] : cases) {
        const auto discovery = discovered(client, catalog, routes);
        EXPECT_EQ(model_refusals(home.paths(), discovery), expected) << wire_name(client);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& model = discovery.models[i].id;
            EXPECT_EQ(accepts_model(client, model, routes.lookup(model).messages.status),
                      !expected[i].has_value())
                << model;
        }
    }
}

}  // namespace
}  // namespace ferrolink::adapter
