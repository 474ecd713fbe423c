// The parser's behaviour beyond the shared URL data: input that a JSON test
// file cannot carry (ill-formed UTF-8), international hosts the data leaves out, and
// the failure messages.
#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace ferrolink::url {
namespace {

struct HrefCase {
    std::string_view input;
    std::optional<std::string_view> href;  // none: refused
};

void expect_hrefs(std::initializer_list<HrefCase> cases) {
    for (const auto& [input, href] : cases) {
        SCOPED_TRACE(std::string(input));
        auto parsed = parse(input);
        if (!href) {
            EXPECT_FALSE(parsed) << serialize(*parsed);
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(serialize(*parsed), *href);
    }
}

TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacterOutsideTheHost) {
    expect_hrefs({
        {"https://x/\xFF"
         "a",
         "https://x/%EF%BF%BDa"},
        {"https://x/?\xC3", "https://x/?%EF%BF%BD"},
        // A UTF-8 encoded surrogate is three ill-formed bytes.
        {"https://x/#\xED\xA0\x80", "https://x/#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"https://x/\xE2\x82"
         "\t/",
         "https://x/%EF%BF%BD/"},
        {"https://\xFFx/", std::nullopt},
        {"https://%FFx/", std::nullopt},
    });
}

// UTS #46 as the URL Standard runs it, beyond the shared data: non-transitional, with no
// IDNA2008 restrictions on symbols, and every label of an international domain checked.
TEST(UrlParse, InternationalHosts) {
    expect_hrefs({
        {"https://\xE2\x98\x83.com/", "https://xn--n3h.com/"},
        {"https://a\xC2\xB7"
         "b.com/",
         "https://xn--ab-0ea.com/"},
        // The capital sharp s is "ß", and "ß" stays "ß": "ss" would name another host.
        {"https://\xE1\xBA\x9E.com/", "https://xn--zca.com/"},
        {"https://\xC3\x9F\xE2\x98\x83.com/", "https://xn--zca031q.com/"},
        // A label in Punycode beside an international one is decoded and checked:
        // "xn--a" would be U+0080.
        {"https://XN--ZCA.\xC3\x9F/", "https://xn--zca.xn--zca/"},
        {"https://XN--a.\xC3\x9F/", std::nullopt},
        // A right-to-left label must end in a right-to-left letter or a digit.
        {"https://\xD9\x8A\xE2\x98\x83.com/", std::nullopt},
    });
}

TEST(UrlParse, FailuresSayWhatIsWrong) {
    struct Case {
        std::string_view input;
        std::string_view message;
    };
    for (const auto& [input, message] : std::initializer_list<Case>{
             {"relay.example/v1", "URL 不完整：缺少协议"},
             {"https://", "URL 不完整：缺少主机"},
             {"https://user@/", "URL 不完整：缺少主机"},
             {"https://a b/", "URL 的主机无效"},
             {"https://[::1/", "URL 的主机无效"},
             {"https://256.0.0.0.1/", "URL 的主机无效"},
             {"https://relay.example:65536/", "URL 的端口无效"},
             {"https://relay.example:12a/", "URL 的端口无效"},
         }) {
        auto parsed = parse(input);
        ASSERT_FALSE(parsed) << input;
        EXPECT_EQ(parsed.error(), message) << input;
    }
}

TEST(UrlParse, LongPortsAreCheckedWithoutOverflow) {
    expect_hrefs({
        {"https://h:0000000000000000000443/", "https://h/"},
        {"https://h:4294967297/", std::nullopt},
        {"https://h:18446744073709551617/", std::nullopt},
    });
}

}  // namespace
}  // namespace ferrolink::url
