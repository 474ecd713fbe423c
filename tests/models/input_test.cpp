/*
 * Checks the rules for the API key and base address that a user types in, by running tables of
 * inputs through check_api_key and normalize_root. A row expects either the exact accepted text or
 * the exact refusal message, and expect_cases takes the check as a function pointer so that one
 * loop serves both. Since refusals are told apart by their message, a row that breaks two rules
 * also fixes which one is reported. The last test calls check_input, which joins the two checks,
 * to fix their order and the values it hands on.
 */
#include "models/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ferrolink::models {
namespace {

// One text answers empty, overlong, ill-formed and control-bearing keys alike, so a key row shows
// that the input is refused but not by which rule.
constexpr std::string_view key_message = "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。";
constexpr std::string_view address_message = "API 地址格式不正确，请填写完整的 https:// 地址。";
// Used both for schemes other than HTTP and HTTPS and for plain HTTP to a host that is not this
// machine.
constexpr std::string_view scheme_message = "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。";
constexpr std::string_view extra_parts_message = "API 地址不能包含账号、密码、查询参数或锚点。";
constexpr std::string_view endpoint_message =
    "请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。";

// A set value means the input must be accepted and message is ignored; std::nullopt means it must
// be refused with message. The view points at the constants above, which outlive every row.
struct Case {
    std::string name;
    std::string input;
    std::optional<std::string> value;  // the accepted result
    std::string_view message = {};     // or the refusal
};

// The parameter is a plain function pointer, so a lambda with captures cannot be passed as check.
void expect_cases(const std::vector<Case>& cases, Result<std::string> (*check)(std::string_view)) {
    for (const auto& test : cases) {
        // Adds the row name to a failure, which would otherwise point only at the shared lines
        // below.
        SCOPED_TRACE(test.name);
        auto result = check(test.input);
        if (test.value) {
            // An ASSERT leaves this function, so a row with the wrong kind of outcome ends its
            // table, and it also guards the dereference below. A mere text mismatch is an EXPECT
            // and lets later rows run. The streamed error is evaluated only on failure.
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, *test.value);
        } else {
            ASSERT_FALSE(result) << *result;
            EXPECT_EQ(result.error(), test.message);
        }
    }
}

// Appends whole byte sequences, so a two-byte character repeated 2048 times gives 4096 bytes of
// valid UTF-8; zero times gives an empty string.
std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Unicode spaces are trimmed at the ends but refused inside, while non-ASCII letters pass
// unchanged. The NUL row gives its length, 5, because a bare literal would end at the NUL. Some
// literals are split because a hex escape swallows following hex digits: "\x7Fab" would be read as
// one escape.
TEST(CheckApiKey, TrimsUnicodeSpaceAndRefusesSpaceOrControlsInside) {
    const std::string nbsp = "\xC2\xA0", ideographic_space = "\xE3\x80\x80";
    expect_cases(
        {
            {"surrounding spaces", "  sk-abc  ", "sk-abc"},
            {"trailing line break", "sk-abc\r\n", "sk-abc"},
            {"surrounding Unicode spaces", ideographic_space + "sk-abc" + nbsp, "sk-abc"},
            {"non-ASCII key", "sk-\xC3\xA9t\xC3\xA9", "sk-\xC3\xA9t\xC3\xA9"},
            {"empty", "", std::nullopt, key_message},
            {"only spaces", " \t" + nbsp, std::nullopt, key_message},
            {"inner space", "sk ab", std::nullopt, key_message},
            {"inner tab", "sk\tab", std::nullopt, key_message},
            {"inner no-break space", "sk" + nbsp + "ab", std::nullopt, key_message},
            {"inner line break", "sk\nab", std::nullopt, key_message},
            {"C0 control", std::string("sk\0ab", 5), std::nullopt, key_message},
            {"delete",
             "sk\x7F"
             "ab",
             std::nullopt, key_message},
            {"C1 control",
             "sk\xC2\x80"
             "ab",
             std::nullopt, key_message},
            {"ill-formed UTF-8",
             "sk\xFF"
             "ab",
             std::nullopt, key_message},
        },
        check_api_key);
}

// The limit is 4096 bytes inclusive, not characters: 2048 two-byte characters make 4096 and pass,
// 2049 make 4098 and fail. The row inside spaces is 4098 bytes as typed and passes because
// trimming comes first.
TEST(CheckApiKey, LimitCountsBytesAfterTrimming) {
    const std::string two_byte = "\xC3\xA9";
    expect_cases(
        {
            {"4096 bytes", repeat("a", 4096), repeat("a", 4096)},
            {"4096 bytes inside spaces", " " + repeat("a", 4096) + "\n", repeat("a", 4096)},
            {"2048 two-byte characters", repeat(two_byte, 2048), repeat(two_byte, 2048)},
            {"4097 bytes", repeat("a", 4097), std::nullopt, key_message},
            {"2049 two-byte characters", repeat(two_byte, 2049), std::nullopt, key_message},
        },
        check_api_key);
}

// Only one trailing /v1 is dropped, so /v1/v1 leaves /v1. Dot segments are resolved too:
// /x/../api/./v1 becomes /api/v1 and then /api. Scheme and host are lowercased but the path keeps
// its case, so /V1 and /Messages match nothing and stay. Endpoint names match whole segments,
// which lets /responsesx through.
TEST(NormalizeRoot, GivesTheCanonicalRoot) {
    expect_cases(
        {
            {"/v1", "https://relay.example/v1", "https://relay.example"},
            {"/v1/", "https://relay.example/v1/", "https://relay.example"},
            {"/", "https://relay.example/", "https://relay.example"},
            {"no path", "https://relay.example", "https://relay.example"},
            {"only slashes", "https://relay.example///", "https://relay.example"},
            {"/api/v1/", "https://relay.example/api/v1/", "https://relay.example/api"},
            {"one /v1 only", "https://relay.example/v1/v1", "https://relay.example/v1"},
            {"case-sensitive /V1", "https://relay.example/V1", "https://relay.example/V1"},
            {"explicit default port", "https://relay.example:443/v1", "https://relay.example"},
            {"other port", "https://relay.example:8443/v1", "https://relay.example:8443"},
            {"case and spaces", " \xE3\x80\x80HTTPS://Relay.EXAMPLE/api/\n",
             "https://relay.example/api"},
            {"international host",
             "https://b\xC3\xBC"
             "cher.example/v1",
             "https://xn--bcher-kva.example"},
            {"encoded path", "https://relay.example/a b/v1", "https://relay.example/a%20b"},
            {"dot segments", "https://relay.example/x/../api/./v1", "https://relay.example/api"},
            {"/responsesx", "https://relay.example/responsesx", "https://relay.example/responsesx"},
            {"case-sensitive endpoint", "https://relay.example/v1/Messages",
             "https://relay.example/v1/Messages"},
        },
        normalize_root);
}

TEST(NormalizeRoot, AcceptsPlainHttpOnlyForThisMachine) {
    expect_cases(
        {
            {"localhost", "http://localhost:3000/v1", "http://localhost:3000"},
            {"LocalHost", "http://LocalHost/", "http://localhost"},
            {"LOCALHOST", "http://LOCALHOST:8080", "http://localhost:8080"},
            {"127.0.0.1", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080"},
            {"[::1]", "http://[::1]:8080/", "http://[::1]:8080"},
            {"long IPv6 loopback", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]"},
            {"short IPv4 loopback", "http://0x7f.1/", "http://127.0.0.1"},
            {"127.0.0.2", "http://127.0.0.2/", std::nullopt, scheme_message},
            {"[::2]", "http://[::2]/", std::nullopt, scheme_message},
            {"remote host", "http://relay.example/v1", std::nullopt, scheme_message},
            {"localhost subdomain", "http://localhost.relay.example/", std::nullopt,
             scheme_message},
            {"ftp", "ftp://relay.example/", std::nullopt, scheme_message},
            {"no host", "mailto:ops@relay.example", std::nullopt, scheme_message},
            {"scheme before query", "http://relay.example/?a=1", std::nullopt, scheme_message},
        },
        normalize_root);
}

// The mere presence of "?" or "#" is enough for refusal, even with nothing after it, and so is a
// password without a user name. An endpoint is also found when /v1 follows it, as in
// /messages/v1/.
TEST(NormalizeRoot, RefusesWhatARootCannotHold) {
    expect_cases(
        {
            {"empty", "", std::nullopt, address_message},
            {"relative", "relay.example/v1", std::nullopt, address_message},
            {"no host", "https://", std::nullopt, address_message},
            {"bad port", "https://relay.example:99999/", std::nullopt, address_message},
            {"bad host", "https://re lay.example/", std::nullopt, address_message},
            {"user name", "https://user@relay.example/", std::nullopt, extra_parts_message},
            {"password", "https://:secret@relay.example/", std::nullopt, extra_parts_message},
            {"query", "https://relay.example/v1?a=b", std::nullopt, extra_parts_message},
            {"empty query", "https://relay.example/v1?", std::nullopt, extra_parts_message},
            {"empty fragment", "https://relay.example/v1#", std::nullopt, extra_parts_message},
            {"/v1/messages", "https://relay.example/v1/messages", std::nullopt, endpoint_message},
            {"/responses/", "https://relay.example/responses/", std::nullopt, endpoint_message},
            {"endpoint before /v1", "https://relay.example/messages/v1/", std::nullopt,
             endpoint_message},
            {"/v1/chat/completions", "https://relay.example/v1/chat/completions", std::nullopt,
             endpoint_message},
        },
        normalize_root);
}

TEST(CheckInput, ChecksTheKeyBeforeTheAddress) {
    // Both arguments are bad here, so the key message shows that the key is judged first.
    auto both_bad = check_input("sk ab", "http://relay.example/?x");
    ASSERT_FALSE(both_bad);
    EXPECT_EQ(both_bad.error(), key_message);

    auto address_bad = check_input(" sk-ab ", "http://relay.example/");
    ASSERT_FALSE(address_bad);
    EXPECT_EQ(address_bad.error(), scheme_message);

    // The result carries the cleaned values rather than the typed text: the key loses its spaces
    // and the address its /v1/.
    auto good = check_input(" sk-ab ", "https://relay.example/v1/");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->api_key, "sk-ab");
    EXPECT_EQ(good->root, "https://relay.example");
}

}  // namespace
}  // namespace ferrolink::models
