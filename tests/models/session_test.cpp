/*
 * Checks the path from a discovered model list to a selection ready for import. The first tests
 * call prepare_selection directly on a Discovered value; the later ones wrap that value with
 * DiscoverySession::create, whose prepare also checks the id and age and applies the user's
 * options. The rest cover the JSON at both ends: the response sent out after discovery and the
 * strict decoding of the selection that comes back. The helpers discovered and selection build
 * matching inputs, so a test changes only the part it is about.
 */
#include "models/session.h"

#include <gtest/gtest.h>

#include "failure.h"

namespace ferrolink::models {
namespace {

using ferrolink::testing::message_of;

using namespace std::chrono_literals;
using setup_options::ToolSearchMode;

const std::string count_message = "请勾选 1–200 个需要导入的模型。";
const std::string membership_message =
    "所选模型不在本次密钥返回的目录中，或存在重复选择。请重新获取模型。";
const std::string default_message = "请从已勾选模型中指定一个默认模型。";
const std::string non_chat_message =
    "图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。";
// The same text answers a session that is too old and an id that does not match, so the caller
// cannot tell the two apart.
const std::string expired_message = "模型列表已失效，请重新获取后再导入。";

// Puts each id into both the model list and the raw catalog, so the two agree unless a test alters
// one. Warnings and refusals are not set and keep their defaults.
Discovered discovered(Client client, std::vector<std::string> ids) {
    Json list = Json::array();
    std::vector<ModelChoice> models;
    for (const std::string& id : ids) {
        list.push_back(Json{{"id", id}, {"context_window", 128000}});
        models.push_back({id, id});
    }
    capabilities::RouteCapabilities unverified = capabilities::unverified();
    return Discovered{.client = client,
                      .api_key = "sk-session",
                      .root = "https://relay.example",
                      .models = std::move(models),
                      .raw_catalog = Json{{"data", std::move(list)}},
                      .capabilities = std::move(unverified)};
}

// Gives m0 up to m(count-1), so numbered(200) is the start of numbered(300) and ends with m199.
std::vector<std::string> numbered(std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back("m" + std::to_string(i));
    return ids;
}

// Rows that break several rules fix the order: 201 unknown ids with an unknown default still get
// the count message. A duplicate shares the membership message. Membership is case-sensitive, so
// "A" is not "a", whereas the non-chat test ignores case and catches "GPT-Image-1".
TEST(PrepareSelection, ChecksInOrderWithTheirMessages) {
    const Discovered session = discovered(
        Client::Claude, {"a", "b", "GPT-Image-1", "Whisper-Large", "dall-e", "my-gpt-image",
                         "tts-1", "sora-2", "text-embedding-3", "gpt-imagery"});
    struct Case {
        std::vector<std::string> selected;
        std::string default_model;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, "b", ""},
        {{}, "a", count_message},
        // The count comes first, before any id is looked at.
        {numbered(201), "nope", count_message},
        {{"a", "zzz"}, "a", membership_message},
        {{"a", "b", "a"}, "a", membership_message},
        {{"A"}, "A", membership_message},
        {{"a", "b"}, "zzz", default_message},
        {{"a"}, "b", default_message},
        {{"a", "GPT-Image-1"}, "a", non_chat_message},
        {{"a", "Whisper-Large"}, "a", non_chat_message},
        {{"dall-e"}, "dall-e", non_chat_message},
        {{"tts-1"}, "tts-1", non_chat_message},
        {{"sora-2"}, "sora-2", non_chat_message},
        {{"text-embedding-3"}, "text-embedding-3", non_chat_message},
        // The prefix "gpt-image" counts only at the start, and "gpt-imagery" has it.
        {{"my-gpt-image"}, "my-gpt-image", ""},
        {{"gpt-imagery"}, "gpt-imagery", non_chat_message},
    };
    for (const Case& row : cases) {
        auto prepared = prepare_selection(session, row.selected, row.default_model);
        // Turning success into an empty string lets one comparison serve accepted and refused
        // rows, and error() is called only when there is an error.
        const std::string outcome = prepared ? "" : prepared.error();
        EXPECT_EQ(outcome, row.message) << ::testing::PrintToString(row.selected);
    }
}

// 200 is the last accepted count, and it limits what is ticked, not what the session lists, which
// is 300 here. Tool search and options are not arguments of prepare_selection, so they come back
// at their defaults.
TEST(PrepareSelection, AcceptsTwoHundredModelsAndCopiesTheSession) {
    const Discovered session = discovered(Client::ClaudeVscode, numbered(300));
    const std::vector<std::string> selected = numbered(200);
    auto prepared = prepare_selection(session, selected, "m199");
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->client, Client::ClaudeVscode);
    EXPECT_EQ(prepared->api_key, "sk-session");
    EXPECT_EQ(prepared->root, "https://relay.example");
    EXPECT_EQ(prepared->selected_models, selected);
    EXPECT_EQ(prepared->default_model, "m199");
    EXPECT_EQ(prepared->tool_search, ToolSearchMode::Auto);
    EXPECT_EQ(prepared->options, setup_options::SetupOptions{});
    EXPECT_EQ(prepared->capabilities.note, std::string(capabilities::unverified_note));
    EXPECT_FALSE(prepared->codex_catalog.has_value());
}

TEST(PrepareSelection, BuildsTheCodexCatalogForCodexClientsOnly) {
    for (Client client : {Client::Codex, Client::CodexDesktop}) {
        // Ticked in the reverse of the session's order, so that the slug check below shows the
        // catalog following the selection: index 0 is "b".
        auto prepared = prepare_selection(discovered(client, {"a", "b"}), {"b", "a"}, "a");
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        ASSERT_TRUE(prepared->codex_catalog.has_value());
        const Json& catalog = *prepared->codex_catalog;
        EXPECT_EQ(catalog["models"][0]["slug"], "b");
        // This number comes from the context_window that discovered() wrote into the raw catalog.
        EXPECT_EQ(catalog["models"][1]["max_context_window"], 128000);
    }
    // The catalog's refusal is the selection's.
    Discovered bad = discovered(Client::Codex, {"a"});
    // Only the raw catalog is damaged. The model list still holds "a", so the selection checks
    // pass and the refusal can come only from building the catalog.
    bad.raw_catalog["data"][0]["context_window"] = 0;
    EXPECT_EQ(message_of(prepare_selection(bad, {"a"}, "a")),
              "模型的上下文容量或压缩参数格式不正确，配置尚未写入。");
}

// Fills in the session's real id and makes the first ticked model the default, so selected must
// not be empty. The default has to be read before the vector is moved from.
SelectionInput selection(const DiscoverySession& session, std::vector<std::string> selected) {
    SelectionInput input;
    input.discovery_id = session.discovery_id;
    input.default_model = selected.front();
    input.selected_models = std::move(selected);
    return input;
}

// The time is passed in, so nothing has to wait. The limit is inclusive: exactly 900 s still works
// and one nanosecond more does not.
TEST(DiscoverySession, ExpiresAfterNineHundredSecondsOnTheMonotonicClock) {
    const auto created = DiscoverySession::Clock::now();
    const auto session = DiscoverySession::create(discovered(Client::Claude, {"a"}), created);
    const SelectionInput input = selection(session, {"a"});
    EXPECT_TRUE(session.prepare(input, created + 900s).has_value());
    EXPECT_EQ(message_of(session.prepare(input, created + 900s + 1ns)), expired_message);
    // The altered id is tried at the creation time, when age cannot be the cause of the refusal.
    SelectionInput other = input;
    other.discovery_id += "0";
    EXPECT_EQ(message_of(session.prepare(other, created)), expired_message);
    // A fresh session is usable now.
    const auto fresh = DiscoverySession::create(discovered(Client::Claude, {"a"}));
    EXPECT_TRUE(fresh.prepare(selection(fresh, {"a"})).has_value());
}

TEST(DiscoverySession, AddsToolSearchAndCheckedOptions) {
    const auto session = DiscoverySession::create(discovered(Client::Claude, {"a", "b", "c"}));
    SelectionInput input = selection(session, {"a", "b"});
    input.tool_search = ToolSearchMode::Disabled;
    // Maps a role to a model, which must be among the ticked ones: "b" is, while "c" below is only
    // listed by the session.
    input.options.claude_models = {{"opus", "b"}};
    auto prepared = session.prepare(input);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->tool_search, ToolSearchMode::Disabled);
    EXPECT_EQ(prepared->options, input.options);
    // A role model in the session but not ticked; the selection checks come first.
    input.options.claude_models = {{"opus", "c"}};
    EXPECT_EQ(message_of(session.prepare(input)), "用途模型必须来自本次已勾选的模型，请重新选择。");
    // Now both the count and the role model are wrong, and the count message wins.
    input.selected_models = {};
    EXPECT_EQ(message_of(session.prepare(input)), count_message);
}

// The comparison is on the whole compact text, so it fixes key order as well as content, and an
// added field such as the key or the raw catalog would fail it.
TEST(DiscoverySession, AnswersTheResponseWithoutKeyOrCatalog) {
    Discovered contents = discovered(Client::CodexDesktop, {"a", "b"});
    contents.models[1].name = " Model B ";
    // Replaces the unverified default with an empty value, which is written as {"models":{}} with
    // no note.
    contents.capabilities = capabilities::RouteCapabilities{};
    contents.warnings = {"w"};
    // Refusals pair with models by position: the first is empty and becomes null for "a", the
    // second goes to "b".
    contents.refusals = {std::nullopt, "refused"};
    const auto session = DiscoverySession::create(std::move(contents));
    // The id differs from one session to the next, so it is spliced in from the session itself.
    const std::string expected = R"({"discoveryId":")" + session.discovery_id +
                                 R"(","client":"codex-desktop","baseUrl":"https://relay.example",)"
                                 R"("models":[{"id":"a","name":"a","refusal":null},)"
                                 R"({"id":"b","name":" Model B ","refusal":"refused"}],)"
                                 R"("capabilities":{"models":{}},"warnings":["w"]})";
    EXPECT_EQ(to_compact_json(session.response()), expected);
}

// Compares the two counters with each other rather than with a fixed number, because other tests
// in the same process create sessions too. A session created by another thread between these two
// calls would break the step of one.
TEST(DiscoverySession, IdsAreUniqueWithACounterThatStepsByOne) {
    const auto first = DiscoverySession::create(discovered(Client::Claude, {"a"})).discovery_id;
    const auto second = DiscoverySession::create(discovered(Client::Claude, {"a"})).discovery_id;
    EXPECT_NE(first, second);
    // Reads the part after the first hyphen as hexadecimal: an id ending in "-a" gives 10, and the
    // next must give 11.
    const auto counter = [](const std::string& id) {
        return std::stoull(id.substr(id.find('-') + 1), nullptr, 16);
    };
    EXPECT_EQ(counter(second), counter(first) + 1);
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
        // The leading part must not be padded with zeros.
        EXPECT_NE(id[0], '0') << id;
    }
}

// The second argument of decode is the path put before field names in messages, hence
// "input.discoveryId". Tool search and options may be left out and then take their defaults.
TEST(SelectionInput, DecodesStrictlyWithDefaults) {
    auto minimal = SelectionInput::decode(
        Json::parse(R"({"discoveryId":"d-1","selectedModels":["a","b"],"defaultModel":"b"})"),
        "input");
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    EXPECT_EQ(minimal->discovery_id, "d-1");
    EXPECT_EQ(minimal->selected_models, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(minimal->default_model, "b");
    EXPECT_EQ(minimal->tool_search, ToolSearchMode::Auto);
    EXPECT_EQ(minimal->options, setup_options::SetupOptions{});
    // An empty selection and an empty default decode without error here; refusing them is left to
    // the selection checks.
    auto full = SelectionInput::decode(
        Json::parse(
            R"({"discoveryId":"d","selectedModels":[],"defaultModel":"","toolSearch":"enabled",
                        "options":{"webSearch":"live"}})"),
        "input");
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->tool_search, ToolSearchMode::Enabled);
    EXPECT_EQ(full->options.web_search, setup_options::WebSearchMode::Live);
    // The rows separate a missing field, a wrong element type, a value that is no array, an
    // unknown enum value and an unknown key. The webSearch row shows the path growing through
    // nested objects.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"selectedModels":[],"defaultModel":"a"})", "缺少参数 input.discoveryId"},
        {R"({"discoveryId":"d","selectedModels":["a",1],"defaultModel":"a"})",
         "参数 input.selectedModels 应为字符串数组"},
        {R"({"discoveryId":"d","selectedModels":"a","defaultModel":"a"})",
         "参数 input.selectedModels 应为数组"},
        {R"({"discoveryId":"d","selectedModels":[],"defaultModel":"a","toolSearch":"off"})",
         R"(参数 input.toolSearch 的值 "off" 无效)"},
        {R"({"discoveryId":"d","selectedModels":[],"defaultModel":"a","options":{"webSearch":"x"}})",
         R"(参数 input.options.webSearch 的值 "x" 无效)"},
        {R"({"discoveryId":"d","selectedModels":[],"defaultModel":"a","reviewId":"r"})",
         "未知参数 input.reviewId"},
    };
    for (const auto& [text, message] : refused) {
        EXPECT_EQ(message_of(SelectionInput::decode(Json::parse(text), "input")), message) << text;
    }
}

}  // namespace
}  // namespace ferrolink::models
