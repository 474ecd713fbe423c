/*
 * Checks how a station's model list and a set of selected ids become the catalog that Codex reads.
 * Some tests print the built catalog and compare it with a hand-written one, so member order and
 * indentation count as much as the values. The others look at a few members of a built entry, at
 * refusals with their exact messages, or at check_context on its own. An entry starts from a
 * built-in description, takes sizes and reasoning settings from the station where it gives them,
 * and keeps the station's other members just before "upgrade".
 */
#include "models/codex_catalog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

namespace ferrolink::models {
namespace {

// Fixtures write "@instructions" for the template's paragraph.
constexpr std::string_view instructions =
    "You are Codex, a coding agent. You work in the user's repository through the tools you are "
    "given: read the code before you change it, keep each change small and focused on the task, "
    "follow the conventions the project already has, run its tests when you can, and say plainly "
    "what you changed and what you could not verify.";

// Turns a template text into JSON, with the shared instructions paragraph in place of each marker.
// The marker includes its quotes, so the whole string literal is swapped for one that dump() has
// already quoted and escaped. The search restarts at the front after each swap and still ends,
// because the paragraph does not contain the marker.
Json fixture(std::string text) {
    const std::string placeholder = "\"@instructions\"";
    const std::string quoted = Json(std::string(instructions)).dump();
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
        text.replace(at, placeholder.size(), quoted);
    }
    return Json::parse(text);
}

// Builds and prints in one go. A failure at either step is recorded with its message, and the
// helper goes on with an empty value instead of reading a result that is not there.
std::string built(std::string_view station, const std::vector<std::string>& selected) {
    auto catalog = build_codex_catalog(Json::parse(station), selected);
    EXPECT_TRUE(catalog.has_value()) << catalog.error();
    auto text = print_catalog(catalog.value_or(Json()));
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
}

// gpt-5.4 as the built-in table describes it, with the window sizes given.
Json known_gpt_5_4(int context_window, int max_context_window) {
    Json entry = fixture(R"({
        "slug": "gpt-5.4", "display_name": "gpt-5.4", "description": "gpt-5.4",
        "base_instructions": "@instructions",
        "default_reasoning_level": "medium",
        "supported_reasoning_levels": [
          {"effort": "low", "description": "low reasoning effort"},
          {"effort": "medium", "description": "medium reasoning effort"},
          {"effort": "high", "description": "high reasoning effort"},
          {"effort": "xhigh", "description": "xhigh reasoning effort"}],
        "shell_type": "shell_command", "visibility": "list", "supported_in_api": true,
        "priority": 0, "supports_reasoning_summaries": true, "default_reasoning_summary": "none",
        "support_verbosity": false, "truncation_policy": {"mode": "bytes", "limit": 10000},
        "supports_parallel_tool_calls": false, "supports_image_detail_original": false,
        "context_window": 0, "max_context_window": 0,
        "effective_context_window_percent": 95, "experimental_supported_tools": [],
        "input_modalities": ["text"], "supports_search_tool": false,
        "auto_compact_token_limit": null, "upgrade": null})");
    // Assigning to a member that already exists changes its value and keeps its position. That is
    // why the template lists both sizes as 0: added only here, they would land after "upgrade" and
    // the printed text would differ.
    entry["context_window"] = context_window;
    entry["max_context_window"] = max_context_window;
    return entry;
}

TEST(CodexCatalog, AKnownModelTakesTheBuiltInTableAndTheStationsSizes) {
    // In the second row the id matches despite its surrounding spaces, and the null window counts
    // as not given. The station's maximum of 200000 is below the built-in window of 272000, so
    // both sizes become 200000 and both are listed as coming from the gateway. In the first row
    // the only element is for another model, so 272000 and 1000000 stay and the list of gateway
    // fields is empty.
    const struct {
        const char* name;
        const char* station;
        int context_window, max_context_window;
        const char* source;
        Json gateway_fields;
        // The element's id, copied as sent (surrounding spaces included) before "upgrade".
        std::optional<std::string> sent_id;
    } cases[] = {
        {"a station model of another id leaves the built-in sizes", R"({"data":[{"id":"other"}]})",
         272000, 1000000, "bundled", Json::array(), std::nullopt},
        {"a station maximum alone bounds the window",
         R"({"data":[{"id":" gpt-5.4 ","max_context_window":200000,"context_window":null}]})",
         200000, 200000, "gateway", Json::array({"context_window", "max_context_window"}),
         " gpt-5.4 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = known_gpt_5_4(c.context_window, c.max_context_window);
        if (c.sent_id) {
            // A new member goes to the end of the object, so "upgrade" is taken out and put back
            // to leave the id directly before it.
            entry.erase("upgrade");
            entry["id"] = *c.sent_id;
            entry["upgrade"] = nullptr;
        }
        // The two source tables are keyed by the selected id, without the spaces that the entry's
        // own "id" keeps.
        const Json expected = {{"models", Json::array({entry})},
                               {"_ferrolink",
                                {{"context_sources", {{"gpt-5.4", c.source}}},
                                 {"gateway_context_fields", {{"gpt-5.4", c.gateway_fields}}}}}};
        EXPECT_EQ(built(c.station, {"gpt-5.4"}), expected.dump(2));
    }
}

TEST(CodexCatalog, AStationWindowAloneIsAlsoTheMaximumAndItsMembersAreKept) {
    // The element for "m" gives only a window, so 64000 serves as the maximum too and both fields
    // are credited to the gateway. Its "priority" of 7 does not survive: priorities are positions
    // in the selected list, 0 and 1 here. The second model is found in "models" by its slug and
    // gets no sizes from the station, so its source stays "bundled".
    const std::string text = built(
        R"({"object":"list","data":[
              {"id":"m","context_window":64000,"object":"model","owned_by":"acme","priority":7}],
            "models":[{"slug":"gpt-6-astra","input_modalities":["text","image"]}]})",
        {"m", "gpt-6-astra"});
    const Json expected = fixture(R"({
      "models": [{
        "slug": "m", "display_name": "m", "description": "m",
        "base_instructions": "@instructions",
        "default_reasoning_level": null, "supported_reasoning_levels": [],
        "shell_type": "shell_command", "visibility": "list", "supported_in_api": true,
        "priority": 0, "supports_reasoning_summaries": false, "default_reasoning_summary": "none",
        "support_verbosity": false, "truncation_policy": {"mode": "bytes", "limit": 10000},
        "supports_parallel_tool_calls": false, "supports_image_detail_original": false,
        "context_window": 64000, "max_context_window": 64000,
        "effective_context_window_percent": 95, "experimental_supported_tools": [],
        "input_modalities": ["text"], "supports_search_tool": false,
        "auto_compact_token_limit": null, "id": "m", "object": "model", "owned_by": "acme",
        "upgrade": null
      }, {
        "slug": "gpt-6-astra", "display_name": "gpt-6-astra", "description": "gpt-6-astra",
        "base_instructions": "@instructions",
        "default_reasoning_level": "low",
        "supported_reasoning_levels": [
          {"effort": "low", "description": "low reasoning effort"},
          {"effort": "medium", "description": "medium reasoning effort"},
          {"effort": "high", "description": "high reasoning effort"},
          {"effort": "xhigh", "description": "xhigh reasoning effort"},
          {"effort": "max", "description": "max reasoning effort"},
          {"effort": "ultra", "description": "ultra reasoning effort"}],
        "shell_type": "shell_command", "visibility": "list", "supported_in_api": true,
        "priority": 1, "supports_reasoning_summaries": true, "default_reasoning_summary": "none",
        "support_verbosity": false, "truncation_policy": {"mode": "bytes", "limit": 10000},
        "supports_parallel_tool_calls": false, "supports_image_detail_original": false,
        "context_window": 272000, "max_context_window": 872000,
        "effective_context_window_percent": 95, "experimental_supported_tools": [],
        "input_modalities": ["text", "image"], "supports_search_tool": false,
        "auto_compact_token_limit": null, "multi_agent_reasoning_effort": "xhigh", "upgrade": null}],
      "_ferrolink": {
        "context_sources": {"m": "gateway", "gpt-6-astra": "bundled"},
        "gateway_context_fields": {"m": ["context_window", "max_context_window"], "gpt-6-astra": []}}})");
    // Comparing text rather than values also checks where the copied "id", "object" and "owned_by"
    // land.
    EXPECT_EQ(text, expected.dump(2));
}

// A station model may have some 200,000 members under the 2 MiB cap: every one
// lands in the entry, in the station's order, in time linear in their number
// (setting each one by searching the members before it took minutes at half that).
TEST(CodexCatalog, TakesEveryMemberOfAVeryWideStationModel) {
    std::string station = R"({"data":[{"id":"m","context_window":64000)";
    for (int i = 0; i < 100'000; ++i)
        station += ",\"k" + std::to_string(i) + "\":" + std::to_string(i % 10);
    // The priority follows all the generated members, so the entry has to keep its own value even
    // when the station's comes last.
    station += R"(,"priority":7}]})";
    const Json document = *parse_json(station);
    const std::size_t station_members = document["data"][0].size();
    // The 100,000 generated members plus "id", "context_window" and "priority". The count is
    // settled first because the size comparison below relies on it.
    ASSERT_EQ(station_members, 100'003u);

    auto catalog = build_codex_catalog(document, {"m"});
    ASSERT_TRUE(catalog) << catalog.error();
    const Json entry = (*catalog)["models"][0];
    // A plain model with the same id and window gives the layout to compare against, so this test
    // need not repeat the built-in members.
    const Json template_entry =
        Json::parse(built(R"({"data":[{"id":"m","context_window":64000}]})", {"m"}))["models"][0];
    // The members of an entry from a plain station model ("id" among them, appended),
    // then "k0" onwards, then "upgrade"; "context_window" and "priority" keep their places.
    EXPECT_EQ(entry.size(), template_entry.size() + station_members - 3);
    // Walks both entries in step. After the loop the iterator stands on the first member that the
    // plain entry lacks; "upgrade" is skipped because the generated members come before it.
    auto member = entry.begin();
    for (const auto& [key, value] : template_entry.items()) {
        if (key == "upgrade") continue;
        EXPECT_EQ(member.key(), key);
        ++member;
    }
    EXPECT_EQ(member.key(), "k0");
    // Member number i holds i % 10, so k12345 holds 5.
    EXPECT_EQ(entry["k12345"], 5);
    // The station's 7 is dropped: "m" is the first selected model, so its priority is 0.
    EXPECT_EQ(entry["priority"], 0);
    EXPECT_EQ(std::prev(entry.end()).key(), "upgrade");
}

// Indentation grows with the square of the nesting: an array nested as deep as a
// document may go prints to some 500 KB. Twenty such models would make a file the
// next import could not read back, so the catalog is refused before it is printed.
TEST(CodexCatalog, RefusesACatalogTooLargeToReadBack) {
    // Three levels are already taken by the outer object, the list and the model object, in the
    // station document as in the catalog. With two spaces a level, d nested arrays print to about
    // 2 * d * d bytes, so 100 of them take some 20,000.
    const std::size_t depth = max_json_depth - 3;
    Json station = {{"data", Json::array()}};
    std::vector<std::string> selected;
    for (int i = 0; i < 20; ++i) {
        selected.push_back("deep-" + std::to_string(i));
        station["data"].push_back(
            *parse_json(R"({"id":")" + selected.back() + R"(","context_window":64000,"x":)" +
                        std::string(depth, '[') + std::string(depth, ']') + "}"));
    }
    // One such model builds and prints, which shows that this depth is allowed and that the
    // refusal below comes from the total size.
    auto one = build_codex_catalog(station, {"deep-0"});
    ASSERT_TRUE(one) << one.error();
    EXPECT_GT(print_catalog(*one)->size(), 500'000u);
    auto all = build_codex_catalog(station, selected);
    // The refusal comes from the build step already, so a caller has no oversized catalog to hand
    // to print_catalog.
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), "模型目录过大，配置尚未写入。");
}

// The reasoning members of the one entry built for "m" from a station element.
Json reasoning_of(std::string_view element) {
    // The smallest station document that offers the element, so nothing but the element's own
    // members can influence the result.
    const Json station = {{"data", Json::array({Json::parse(element)})}};
    auto catalog = build_codex_catalog(station, {"m"});
    // A refusal comes back as a JSON string and a success as an object. One helper can thus serve
    // both the table of results and the table of messages, and neither outcome can pass for the
    // other.
    if (!catalog) return catalog.error();
    const Json entry = (*catalog)["models"][0];
    return {{"default", entry["default_reasoning_level"]},
            {"levels", entry["supported_reasoning_levels"]},
            {"summaries", entry["supports_reasoning_summaries"]}};
}

TEST(CodexCatalog, StationReasoningSettlesOnOfferedLevels) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Levels without a summary flag: summaries follow whether there are levels;
        // numbers become text, missing descriptions are filled, and an unoffered
        // default falls back to medium.
        {R"({"id":"m","default_reasoning_level":"max","supported_reasoning_levels":[
              {"effort":2},{"effort":"medium","description":"balanced"}]})",
         R"({"default":"medium","levels":[{"effort":"2","description":"2 reasoning effort"},
              {"effort":"medium","description":"balanced"}],"summaries":true})"},
        // No medium: the first level.
        {R"({"id":"m","supported_reasoning_levels":[{"effort":"low","description":null},{"effort":"high"}]})",
         R"({"default":"low","levels":[{"effort":"low","description":"low reasoning effort"},
              {"effort":"high","description":"high reasoning effort"}],"summaries":true})"},
        // An offered default stays; no levels at all leave no default.
        {R"({"id":"m","default_reasoning_level":"high","supported_reasoning_levels":[{"effort":"high"}]})",
         R"({"default":"high","levels":[{"effort":"high","description":"high reasoning effort"}],"summaries":true})"},
        {R"({"id":"m","default_reasoning_level":"high","supported_reasoning_levels":[]})",
         R"({"default":null,"levels":[],"summaries":false})"},
        // Summaries off is consistent only with "none".
        {R"({"id":"m","supports_reasoning_summaries":false,"supported_reasoning_levels":[{"effort":"none"}]})",
         R"({"default":"none","levels":[{"effort":"none","description":"none reasoning effort"}],"summaries":false})"},
    };
    for (const auto& [element, expected] : cases) {
        // Both sides are parsed values, so line breaks in the expected text do not matter. The
        // element is printed on failure because the rows have no names.
        EXPECT_EQ(reasoning_of(element), Json::parse(expected)) << element;
    }
}

TEST(CodexCatalog, RefusesBadReasoningAndContextWithTheirMessages) {
    // One message covers the malformed efforts: levels that are not a list, a level that is not an
    // object, an effort that is missing, blank (an ideographic space counts as blank), a boolean,
    // or text with a control character inside. The default level and
    // "multi_agent_reasoning_effort" are held to it too.
    const std::string effort = "模型的思考强度格式不正确，配置尚未写入。";
    // Sizes must be positive and written as integers: 1000.0 and "1000" are refused just like 0
    // and -5. The percentage may not exceed 100, and null is refused for it, although a null
    // window passes as not given.
    const std::string context = "模型的上下文容量或压缩参数格式不正确，配置尚未写入。";
    // Some rows combine values that are fine by themselves. "low" is a valid effort but not with
    // summaries switched off, and 300000 is a valid window but not above a maximum of 200000.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":"m","supports_reasoning_summaries":"yes"})",
         "模型的思考能力标记必须为布尔值，配置尚未写入。"},
        {R"({"id":"m","supported_reasoning_levels":{"effort":"low"}})", effort},
        {R"({"id":"m","supported_reasoning_levels":["low"]})", effort},
        {R"({"id":"m","supported_reasoning_levels":[{"description":"no effort"}]})", effort},
        {R"({"id":"m","supported_reasoning_levels":[{"effort":" \u3000"}]})", effort},
        {R"({"id":"m","supported_reasoning_levels":[{"effort":"lo\u0085w"}]})", effort},
        {R"({"id":"m","supported_reasoning_levels":[{"effort":true}]})", effort},
        {R"({"id":"m","default_reasoning_level":"\t"})", effort},
        {R"({"id":"m","multi_agent_reasoning_effort":[]})", effort},
        {R"({"id":"m","supported_reasoning_levels":[{"effort":"low","description":5}]})",
         "模型的思考强度说明必须为文本，配置尚未写入。"},
        {R"({"id":"m","supports_reasoning_summaries":false,"supported_reasoning_levels":[{"effort":"low"}]})",
         "模型目录的思考档位与能力标记不一致，Codex "
         "无法发送所选档位；请检查中转站模型目录，配置尚未写入。"},
        {R"({"id":"m","context_window":0})", context},
        {R"({"id":"m","context_window":-5})", context},
        {R"({"id":"m","context_window":1000.0})", context},
        {R"({"id":"m","context_window":"1000"})", context},
        {R"({"id":"m","max_context_window":92233720368547759})", context},
        {R"({"id":"m","auto_compact_token_limit":18446744073709551615})", context},
        {R"({"id":"m","effective_context_window_percent":101})", context},
        {R"({"id":"m","effective_context_window_percent":null})", context},
        {R"({"id":"m","context_window":300000,"max_context_window":200000})",
         "模型的上下文容量超过最大容量，配置尚未写入。"},
    };
    for (const auto& [element, message] : cases) {
        EXPECT_EQ(reasoning_of(element), Json(message)) << element;
    }
    // The largest sizes still allowed.
    EXPECT_EQ(reasoning_of(R"({"id":"m","max_context_window":92233720368547758,
                               "effective_context_window_percent":100})")["summaries"],
              false);
}

TEST(CodexCatalog, ContextCheckCanRequireASize) {
    Json entry = {
        {"slug", "m"}, {"context_window", nullptr}, {"effective_context_window_percent", 95}};
    // A null window without a maximum passes while sizes are optional, and is refused once one is
    // required.
    EXPECT_TRUE(check_context(entry, false).has_value());
    EXPECT_EQ(check_context(entry, true).error(),
              "模型 m 未提供上下文容量。请让中转站在模型目录中提供 "
              "context_window，或取消勾选该模型后重试；尚未修改客户端配置。");
    // A slug that is not text cannot name the model, so the message uses a fixed phrase in its
    // place.
    entry["slug"] = 7;
    EXPECT_EQ(check_context(entry, true).error(),
              "模型 未知模型 未提供上下文容量。请让中转站在模型目录中提供 "
              "context_window，或取消勾选该模型后重试；尚未修改客户端配置。");
    // A maximum alone meets the requirement, even though the window is still null.
    entry["max_context_window"] = 1000;
    EXPECT_TRUE(check_context(entry, true).has_value());
}

TEST(CodexCatalog, OnlyStringIdsAndSlugsMatch) {
    // An "id" that is not a string hides the element's slug; an element matches in
    // both lists, "data" first.
    const std::string text = built(
        R"({"data":[{"id":7,"slug":"m","context_window":1000},{"slug":"m","context_window":2000}],
            "models":[{"id":"m","max_context_window":4000}]})",
        {"m"});
    const Json entry = Json::parse(text)["models"][0];
    // The element with id 7 is passed over despite its slug, so its 1000 is not used. The next one
    // has no "id" and matches by slug, giving 2000; the one in "models" matches by id and adds the
    // maximum of 4000.
    EXPECT_EQ(entry["context_window"], 2000);
    EXPECT_EQ(entry["max_context_window"], 4000);
    EXPECT_EQ(entry["slug"], "m");
}

}  // namespace
}  // namespace ferrolink::models
