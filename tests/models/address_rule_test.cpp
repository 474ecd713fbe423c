// The station address rule's case table, the one the page runs in Node, Chromium and WebKit,
// run against the core's reading of an address: every implementation of the rule answers the
// same typed text the same way. The page and the core word their refusals differently, so a
// refusal is compared by which of the rule's reasons it gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/json.h"
#include "models/input.h"

namespace ferrolink::models {
namespace {

const Json& cases() {
    static const Json table = [] {
        std::ifstream file(FERROLINK_SOURCE_DIR "/web/tests/address-rule/cases.json",
                           std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return parse_json(text.str()).value_or(Json());
    }();
    return table;
}

// The page's message for each reason, and the core's.
const std::map<std::string, std::string> core_message = {
    {"请填写完整的 API 地址，例如 https://relay.example/v1。",
     "API 地址格式不正确，请填写完整的 https:// 地址。"},
    {"请使用 HTTPS 地址；本机调试可使用 HTTP。",
     "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。"},
    {"地址中不能包含账号、密钥、查询参数或锚点。", "API 地址不能包含账号、密码、查询参数或锚点。"},
    {"请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。",
     "请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。"},
};

// The dialog bounds what can be typed into it; the core's reading has no length of its own, as
// a root of any length is only ever passed on whole.
constexpr std::string_view dialog_bound = "API 地址过长，请检查后重试。";

// "{X*N}" in a case stands for N copies of X.
std::string expand(const std::string& typed) {
    static const std::regex repeated(R"(\{([^*{}]+)\*(\d+)\})");
    std::string out;
    auto last = typed.cbegin();
    for (std::sregex_iterator it(typed.begin(), typed.end(), repeated), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        for (int i = std::stoi((*it)[2].str()); i > 0; --i) out += (*it)[1].str();
        last = (*it)[0].second;
    }
    out.append(last, typed.cend());
    return out;
}

// The root, or the refusal, in one text that a failed expectation shows whole.
std::string outcome(const Result<std::string>& root) {
    return root ? *root : "refused: " + root.error();
}

TEST(AddressRule, TheCoreAnswersEveryCaseOfThePagesTable) {
    ASSERT_TRUE(cases().contains("cases")) << "web/tests/address-rule/cases.json is missing";
    int passed = 0;
    int bounded = 0;
    for (const Json& rule : cases().at("cases")) {
        const std::string typed = rule.at("typed").get<std::string>();
        SCOPED_TRACE(typed.substr(0, 120));
        const auto root = normalize_root(expand(typed));
        if (rule.contains("baseUrl")) {
            const std::string expected = expand(rule.at("baseUrl").get<std::string>());
            EXPECT_EQ(outcome(root), expected);
            passed += outcome(root) == expected;
            continue;
        }
        const std::string message = rule.at("message").get<std::string>();
        if (message == dialog_bound) {
            ++bounded;
            continue;
        }
        const auto expected = core_message.find(message);
        if (expected == core_message.end()) {
            ADD_FAILURE() << "a reason the core does not know";
            continue;
        }
        EXPECT_EQ(outcome(root), "refused: " + expected->second);
        passed += outcome(root) == "refused: " + expected->second;
    }
    std::cout << "address rule: " << passed << " of " << cases().at("cases").size() - bounded
              << " cases pass in the core (" << bounded
              << " of the dialog's length bound left out)\n";
}

}  // namespace
}  // namespace ferrolink::models
