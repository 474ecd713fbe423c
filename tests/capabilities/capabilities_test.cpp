#include "capabilities/capabilities.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace ferrolink::capabilities {
namespace {

// A document with the two members every one needs, then `rest`.
std::string document(const std::string& rest = "") {
    // The head is left open and closed on the next line, so rest must be bare members, without
    // outer braces or a leading comma.
    std::string head = R"({"object": "quorvale.connect_capabilities", "schema_version": 1)";
    return head + (rest.empty() ? "" : ", " + rest) + "}";
}

// The encoding of a verdict nobody gave. The text has no spaces because it is compared with
// dump(), which writes none by default.
const std::string unknown = R"({"status":"unknown","reason":""})";

TEST(ParseCapabilities, AcceptedDocumentsEncodeWithEveryDefault) {
    struct Case {
        std::string name;
        std::string text;
        std::string encoding;
    };
    // The temporary vector lives until the loop ends, because the range of a for loop is bound to
    // a reference.
    for (const auto& test : std::vector<Case>{
             {"only the header", document(), R"({"models":{}})"},
             {"empty model entry", document(R"("models": {"m": {}})"),
              R"({"models":{"m":{"messages":)" + unknown + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             {"full verdicts", document(R"("models": {"m": {
                  "messages": {"status": "supported", "reason": "ok"},
                  "claude_tool_search": {"status": "unsupported", "reason": "no tools"}}})"),
              R"({"models":{"m":{"messages":{"status":"supported","reason":"ok"},)"
              R"("claude_tool_search":{"status":"unsupported","reason":"no tools"}}}})"},
             {"absent reason, absent status", document(R"("models": {"m": {
                  "messages": {"status": "supported"}, "claude_tool_search": {"reason": "r"}}})"),
              R"({"models":{"m":{"messages":{"status":"supported","reason":""},)"
              R"("claude_tool_search":{"status":"unknown","reason":"r"}}}})"},
             {"unknown members at every level", document(R"("extra": [1], "models": {"m": {
                  "other": null, "messages": {"status": "unknown", "since": 3}}})"),
              R"({"models":{"m":{"messages":)" + unknown + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             {"header members in any order",
              R"({"schema_version": 1, "models": {}, "object": "quorvale.connect_capabilities"})",
              R"({"models":{}})"},
         }) {
        SCOPED_TRACE(test.name);
        auto parsed = parse(test.text);
        ASSERT_TRUE(parsed);
        // Only unverified() is expected to set a note; a document that parses comes without one.
        EXPECT_FALSE(parsed->note);
        // Compares text, so member order matters too: "messages" is written before
        // "claude_tool_search", and "status" before "reason".
        EXPECT_EQ(to_json(*parsed).dump(), test.encoding);
    }
}

TEST(ParseCapabilities, EncodingListsModelsInByteOrder) {
    auto parsed =
        parse(document(R"("models": {"b": {}, "\u00e9": {}, "a-1": {}, "Z": {}, "a": {}})"));
    ASSERT_TRUE(parsed);
    Json encoding = to_json(*parsed);
    std::vector<std::string> ids;
    for (const auto& [id, verdicts] : encoding.at("models").items()) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"Z", "a", "a-1", "b", "\xC3\xA9"}));
}

// A station may name some 200,000 models in a 2 MiB document ("k1":{}): the encoding
// takes time linear in their number (inserting each one by searching the members
// before it took minutes at half that number).
TEST(ParseCapabilities, EncodesAVeryWideMapInLinearTime) {
    constexpr int count = 100'000;
    RouteCapabilities wide;
    for (int i = 0; i < count; ++i) {
        // Padded to six digits, so 42 becomes "k000042" and the order of the keys is the order of
        // the numbers. That makes end() the right hint each time and keeps building the map cheap;
        // unpadded, "k10" would sort before "k9". An id longer than six digits would wrap the
        // unsigned subtraction.
        std::string id = std::to_string(i);
        wide.models.emplace_hint(wide.models.end(), "k" + std::string(6 - id.size(), '0') + id,
                                 ModelCapabilities{{State::Supported, "ok"}, {}});
    }
    const Json encoding = to_json(wide);
    const Json& models = encoding.at("models");
    ASSERT_EQ(models.size(), std::size_t{count});
    EXPECT_EQ(models.begin().key(), "k000000");
    EXPECT_EQ(std::prev(models.end()).key(), "k099999");
    // The second verdict was left as {} above, so it has to come out as the default.
    EXPECT_EQ(models.back(), Json::parse(R"({"messages":{"status":"supported","reason":"ok"},)"
                                         R"("claude_tool_search":)" +
                                         unknown + "}"));
}

TEST(ParseCapabilities, OneMalformedPartRejectsTheWholeDocument) {
    const std::string good_entry = R"("good": {"messages": {"status": "supported"}})";
    for (const std::string& text : std::vector<std::string>{
             "[]",
             "null",
             R"("quorvale.connect_capabilities")",
             R"({"schema_version": 1})",
             R"({"object": "Quorvale.connect_capabilities", "schema_version": 1})",
             R"({"object": "quorvale.connect_capabilities ", "schema_version": 1})",
             R"({"object": 1, "schema_version": 1})",
             R"({"object": "quorvale.connect_capabilities"})",
             R"({"object": "quorvale.connect_capabilities", "schema_version": 2})",
             R"({"object": "quorvale.connect_capabilities", "schema_version": 1.0})",
             R"({"object": "quorvale.connect_capabilities", "schema_version": "1"})",
             R"({"object": "quorvale.connect_capabilities", "schema_version": -1})",
             document(R"("models": null)"),
             document(R"("models": [])"),
             document(R"("models": {)" + good_entry + R"(, "m": null})"),
             document(R"("models": {)" + good_entry + R"(, "m": "supported"})"),
             document(R"("models": {"m": {"messages": null}})"),
             document(R"("models": {"m": {"claude_tool_search": true}})"),
             document(R"("models": {)" + good_entry +
                      R"(, "m": {"messages": {"status": "Supported"}}})"),
             document(R"("models": {"m": {"claude_tool_search": {"status": "yes"}}})"),
             document(R"("models": {"m": {"messages": {"status": null}}})"),
             document(R"("models": {"m": {"messages": {"reason": null}}})"),
             document(R"("models": {"m": {"claude_tool_search": {"reason": 5}}})"),
             // Not one JSON text, wherever the fault lies.
             "",
             document(R"("models": {})") + ",",
             document(R"("extra": ")" + std::string("\xC3") + R"(")"),
             document(R"("extra": )" + std::string(600, '[') + std::string(600, ']')),
         }) {
        EXPECT_FALSE(parse(text)) << text;
    }
}

// Of a key repeated inside one object, the last value counts, at every level: a
// malformed value is forgiven by a well-formed one after it, and the other way round.
TEST(ParseCapabilities, TheLastValueOfARepeatedKeyCounts) {
    const std::string supported = R"({"status":"supported","reason":""})";
    struct Case {
        std::string text;
        std::optional<std::string> encoding;  // nothing: rejected
    };
    // A repeated "models" replaces the earlier object as a whole and is not merged with it: after
    // {"bad": null} and then {"m": {}} only m remains, and the bad entry no longer counts. The
    // same holds further down for an entry, a verdict and a single status.
    for (const auto& [text, encoding] : std::vector<Case>{
             {R"({"object": "x", "object": "quorvale.connect_capabilities",
                  "schema_version": 2, "schema_version": 1})",
              R"({"models":{}})"},
             {R"({"object": "quorvale.connect_capabilities", "object": "x",
                  "schema_version": 1})",
              std::nullopt},
             {R"({"object": "quorvale.connect_capabilities", "schema_version": 1,
                  "schema_version": "1"})",
              std::nullopt},
             {document(R"("models": {"m": null, "m": {}})"),
              R"({"models":{"m":{"messages":)" + unknown + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             {document(R"("models": {"m": {}, "m": null})"), std::nullopt},
             {document(R"("models": {"bad": null}, "models": {"m": {}})"),
              R"({"models":{"m":{"messages":)" + unknown + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             {document(R"("models": {"m": {}}, "models": [])"), std::nullopt},
             {document(R"("models": {"m": {"messages": null,
                                             "messages": {"status": "supported"}}})"),
              R"({"models":{"m":{"messages":)" + supported + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             {document(R"("models": {"m": {"messages": {"status": "supported"},
                                             "messages": 1}})"),
              std::nullopt},
             {document(R"("models": {"m": {"messages": {"status": "bogus", "reason": 1,
                                             "status": "supported", "reason": ""}}})"),
              R"({"models":{"m":{"messages":)" + supported + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
             // Escapes are read before anything is compared.
             {R"({"object": "quorvale.connect_capabilities", "schema_version": 1,
                  "models": {"m": {"messages": {"status": "supported"}}}})",
              R"({"models":{"m":{"messages":)" + supported + R"(,"claude_tool_search":)" + unknown +
                  "}}}"},
         }) {
        SCOPED_TRACE(text);
        auto parsed = parse(text);
        // Stops the test when only one side has a value, so the lines below never read an empty
        // result.
        ASSERT_EQ(parsed.has_value(), encoding.has_value());
        if (encoding) {
            EXPECT_EQ(to_json(*parsed).dump(), *encoding);
        }
    }
}

// The verdicts kept are those on the offered models, while every entry is checked.
TEST(ParseCapabilities, KeepsTheOfferedModelsOfAVeryWideDocument) {
    std::string entries;
    // Each entry ends with a comma, so one more has to follow. That one repeats k7, whose empty
    // entry came much earlier, and its verdict is the one that must win.
    for (int i = 0; i < 200'000; ++i) entries += "\"k" + std::to_string(i) + "\":{},";
    entries += R"("k7": {"messages": {"status": "unsupported", "reason": "no"}})";
    // The second argument names the offered models. "absent" has no entry in the document and none
    // is made for it, so the size checked below is 1.
    const auto kept = parse(document(R"("models": {)" + entries + "}"), {"k7", "absent"});
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->models.size(), 1u);
    EXPECT_EQ(kept->lookup("k7").messages, (Capability{State::Unsupported, "no"}));
    // k9 is not offered and has a valid entry earlier on, but its last value is an array, and that
    // rejects the whole document.
    EXPECT_FALSE(parse(document(R"("models": {)" + entries + R"(, "k9": []})"), {"k7"}));
}

TEST(RouteCapabilities, LookupGivesDefaultsForAModelWithoutVerdicts) {
    auto parsed = parse(document(R"("models": {"m": {"messages": {"status": "unsupported"}}})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->lookup("m").messages.status, State::Unsupported);
    // Ids are case-sensitive, so "M" does not find "m" and gets the default verdicts, whose status
    // is Unknown.
    EXPECT_EQ(parsed->lookup("M"), ModelCapabilities{});
    EXPECT_EQ(ModelCapabilities{}.claude_tool_search.status, State::Unknown);
}

TEST(RouteCapabilities, UnverifiedKeepsItsNoteOutOfTheEncoding) {
    RouteCapabilities capabilities = unverified();
    EXPECT_EQ(capabilities.note, "中转站未返回有效的线路能力验证信息，按未验证处理。");
    // Encodes the same as a document with only the header, so the note can be had only from the
    // object itself.
    EXPECT_EQ(to_json(capabilities).dump(), R"({"models":{}})");
}

}  // namespace
}  // namespace ferrolink::capabilities
