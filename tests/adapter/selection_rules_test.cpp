// The selection rules the page applies before anything is sent, checked here
// against the core's own checks. The same table runs in the page's unit tests,
// so the two sides cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "common/json.h"
#include "failure.h"
#include "models/models.h"
#include "setup_options/setup_options.h"

namespace ferrolink {
namespace {

using testing::message_of;

// Read once, on the first call, and shared by all tests after that. A file that is missing or does
// not parse leaves a null value, on which at() throws; TableIsReadable is there to give the plain
// reason.
const Json& rules() {
    static const Json table = [] {
        std::ifstream file(FERROLINK_SOURCE_DIR "/tests/selection_rules.json", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return parse_json(text.str()).value_or(Json());
    }();
    return table;
}

// An unknown name fails the test but still yields a client, so the caller's loop can go on to the
// other names.
Client client_named(const Json& name) {
    auto client = client_from_wire(name.get<std::string>());
    EXPECT_TRUE(client.has_value()) << name;
    return client.value_or(Client::Codex);
}

bool listed(const Json& list, std::string_view text) {
    return std::ranges::any_of(list, [&](const Json& entry) { return entry == text; });
}

TEST(SelectionRules, TableIsReadable) {
    ASSERT_TRUE(rules().is_object()) << "tests/selection_rules.json is missing or not JSON";
    EXPECT_FALSE(rules().at("models").empty());
    // A fixed count, so adding or removing a client in the table means changing this number too.
    EXPECT_EQ(rules().at("clients").size(), 5u);
}

TEST(SelectionRules, EachModelIsSelectableForTheListedClientsOnly) {
    int checked = 0;
    for (const Json& row : rules().at("models")) {
        const auto id = row.at("id").get<std::string>();
        // A row may leave out "messages", which then counts as "unknown"; only the failure text
        // below calls it absent.
        const auto messages = capabilities::state_from_wire(row.value("messages", "unknown"));
        ASSERT_TRUE(messages.has_value()) << row.dump();
        for (const Json& name : rules().at("clients")) {
            // Works in both directions: a client that is not in the row's list must refuse the
            // model.
            const bool expected = listed(row.at("selectable"), name.get<std::string>());
            EXPECT_EQ(adapter::accepts_model(client_named(name), id, *messages), expected)
                << id << " for " << name << " (messages " << row.value("messages", "absent") << ")";
            ++checked;
        }
    }
    // A table without rows or clients would otherwise pass with nothing compared.
    EXPECT_GT(checked, 0);
}

// The page stops ticking at the limit; the core refuses one more and none at all.
TEST(SelectionRules, TheLimitIsTheCoresCountCheck) {
    const auto limit = rules().at("maxSelected").get<std::size_t>();
    models::Discovered discovered{.client = Client::Claude,
                                  .api_key = "sk-test",
                                  .root = "https://relay.test",
                                  .models = {},
                                  .raw_catalog = Json::object(),
                                  .capabilities = {}};
    std::vector<std::string> ids;
    // Makes one id more than the limit. For a limit of 200 that is m1 to m201, and at_limit drops
    // the last one again.
    for (std::size_t i = 1; i <= limit + 1; ++i) {
        ids.push_back("m" + std::to_string(i));
        discovered.models.push_back({.id = ids.back(), .name = ids.back()});
    }
    // The upper bound is written out in this text and does not follow maxSelected.
    const std::string count_message = "请勾选 1–200 个需要导入的模型。";
    const std::vector<std::string> at_limit(ids.begin(), ids.end() - 1);
    EXPECT_TRUE(models::prepare_selection(discovered, at_limit, "m1").has_value());
    EXPECT_EQ(message_of(models::prepare_selection(discovered, ids, "m1")), count_message);
    EXPECT_EQ(message_of(models::prepare_selection(discovered, {}, "m1")), count_message);
}

// Goes through decode, as JSON input does, so a name or value the decoder does not accept fails
// here, before validate is reached.
setup_options::SetupOptions options_from(const Json& value) {
    auto options = setup_options::SetupOptions::decode(value, "input.options");
    EXPECT_TRUE(options.has_value()) << value.dump() << ": " << options.error();
    return options.value_or(setup_options::SetupOptions{});
}

TEST(SelectionRules, RolesAreTheCoresRoles) {
    const std::vector<std::string> selected = {"m1"};
    for (const Json& role : rules().at("roles")) {
        // The JSON library reads a braced list of pairs that start with strings as an object, so
        // this is {"claudeModels": {role: "m1"}}.
        const auto options = options_from({{"claudeModels", {{role, "m1"}}}});
        EXPECT_TRUE(options.validate(Client::Claude, selected).has_value()) << role;
    }
    // These roles decode without error and are refused only by validate. Since m1 is selected, the
    // role alone can be the cause.
    for (const Json& role : rules().at("refusedRoles")) {
        const auto options = options_from({{"claudeModels", {{role, "m1"}}}});
        EXPECT_EQ(message_of(options.validate(Client::Claude, selected)),
                  "用途模型必须来自本次已勾选的模型，请重新选择。")
            << role;
    }
}

// Each option set away from its default on its own: the core accepts it exactly
// for the clients the page sends it for.
TEST(SelectionRules, EachClientAcceptsTheOptionsThePageSends) {
    const Json edited = {
        {"claudeModels", {{"opus", "m1"}}}, {"artifactMode", "enabled"}, {"webSearch", "live"}};
    for (const auto& [name, allowed] : rules().at("optionsAllowed").items()) {
        const Client client = client_named(name);
        for (const auto& [option, value] : edited.items()) {
            // One member at a time leaves the others at their defaults, so a refusal can be traced
            // to this option. m1 is among the selected models, which keeps the opus entry valid in
            // itself.
            const auto options = options_from({{option, value}});
            EXPECT_EQ(options.validate(client, {"m1"}).has_value(), listed(allowed, option))
                << option << " for " << name;
        }
    }
}

}  // namespace
}  // namespace ferrolink
