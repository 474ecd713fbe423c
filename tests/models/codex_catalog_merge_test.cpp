/*
 * Checks how merge_codex_catalog combines a newly built catalog with the catalog already on disk
 * and with the models cache. Two tables of cases go through check(), which compares either the
 * whole output text or the exact refusal. They pin down who wins for each context field: the
 * station for the fields it supplied, then a user's edit, then the new generation, with the cache
 * used for a model that has no size. An edit is recognised by comparing the file on disk with the
 * `generated_context` stored in it. The last test runs a real built catalog through two merges,
 * with an edit in between.
 */
#include "models/codex_catalog_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/json.h"
#include "models/codex_catalog.h"

namespace ferrolink::models {
namespace {

// Entries hold only what the merge reads; every other member passes through untouched.
std::string pretty(std::string_view json) {
    // Gives expected JSON the same two-space layout as the merge's output, so the literals can be
    // wrapped freely. Member order is kept, not sorted, so a literal must list its members in the
    // order the merge writes them, for example `schema_version` before `generated_context`.
    return Json::parse(json).dump(2);
}

// Both sizes are null and the station's field list is empty, so a size can only come from outside
// the built catalog.
constexpr std::string_view unknown_model = R"({
  "models": [{"slug": "mystery", "context_window": null, "max_context_window": null,
              "auto_compact_token_limit": null, "effective_context_window_percent": 95}],
  "_ferrolink": {"context_sources": {"mystery": "unknown"}, "gateway_context_fields": {"mystery": []}}})";

// A bundled model whose maximum the station supplied.
constexpr std::string_view station_max = R"({
  "models": [{"slug": "gpt-5.4", "display_name": "gpt-5.4", "context_window": 200000,
              "max_context_window": 200000, "effective_context_window_percent": 95,
              "auto_compact_token_limit": null}],
  "_ferrolink": {"context_sources": {"gpt-5.4": "gateway"},
                 "gateway_context_fields": {"gpt-5.4": ["context_window", "max_context_window"]}}})";

// The empty field list means the station owns nothing here, so each context field is open to a
// user's edit.
constexpr std::string_view bundled = R"({
  "models": [{"slug": "gpt-5", "context_window": 272000, "max_context_window": 272000,
              "auto_compact_token_limit": null, "effective_context_window_percent": 95}],
  "_ferrolink": {"context_sources": {"gpt-5": "bundled"}, "gateway_context_fields": {"gpt-5": []}}})";

// `bundled` after a merge that carried nothing over.
constexpr std::string_view bundled_as_generated = R"({
  "models": [{"slug": "gpt-5", "context_window": 272000, "max_context_window": 272000,
              "auto_compact_token_limit": null, "effective_context_window_percent": 95}],
  "_ferrolink": {"context_sources": {"gpt-5": "bundled"}, "gateway_context_fields": {"gpt-5": []},
                 "schema_version": 2,
                 "generated_context": {"gpt-5": {"context_window": 272000, "max_context_window": 272000,
                                                 "auto_compact_token_limit": null,
                                                 "effective_context_window_percent": 95}}}})";

// Compared as a whole, so the refusal has to name the model, `mystery`, and not just report that
// some size is missing.
constexpr std::string_view missing_size_message =
    "模型 mystery 未提供上下文容量。请让中转站在模型目录中提供 "
    "context_window，或取消勾选该模型后重试；尚未修改客户端配置。";

// One merge and its outcome. `previous` is the catalog on disk and `cache` the models cache, both
// as raw text because some cases need them malformed; nullopt means there is none. Each row fills
// one of the two expected members and leaves the other empty.
struct MergeCase {
    const char* name;
    std::string_view built;
    std::optional<std::string_view> previous;
    std::optional<std::string_view> cache;
    // Pretty-printed by the checker; or the exact message.
    std::string_view expected_json;
    // Not empty means the merge must fail; check() chooses its branch by this member alone.
    std::string_view expected_message;
};

// `built` is dereferenced without a test, so it must be valid JSON in every row, even where its
// content is wrong. A failed ASSERT leaves only this function, so the rows after it still run, and
// the trace names the row that failed.
void check(const MergeCase& row) {
    SCOPED_TRACE(row.name);
    auto merged = merge_codex_catalog(*parse_json(row.built), row.previous, row.cache);
    if (!row.expected_message.empty()) {
        ASSERT_FALSE(merged.has_value()) << *merged;
        EXPECT_EQ(merged.error(), row.expected_message);
        return;
    }
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(*merged, pretty(row.expected_json));
}

// gpt-5.4 sized by the station at 200,000 tokens, with the members given, and what the
// catalog records of that generation.
std::string station_sized(std::string_view members) {
    // `members` is spliced in after the two sizes and must follow the built entry's order, because
    // the merge changes values in place. The `generated_context` part stays fixed at null and 95
    // whatever `members` says: it records what was generated, not what the user's edits turned it
    // into.
    return R"({"models": [{"slug": "gpt-5.4", "display_name": "gpt-5.4", "context_window": 200000,
                           "max_context_window": 200000, )" +
           std::string(members) + R"(}],
             "_ferrolink": {"context_sources": {"gpt-5.4": "gateway"},
                            "gateway_context_fields": {"gpt-5.4": ["context_window", "max_context_window"]},
                            "schema_version": 2,
                            "generated_context": {"gpt-5.4": {"context_window": 200000, "max_context_window": 200000,
                                                  "auto_compact_token_limit": null,
                                                  "effective_context_window_percent": 95}}}})";
}

// A value on disk that differs from the one in `generated_context` is an edit and is kept; an
// equal one is replaced. In the row for a field as generated last time, 100000 on disk matches the
// recorded 100000, so the new 272000 takes its place. An old file has no such record: there 32768
// counts as a placeholder and is regenerated, while 128000 is kept.
TEST(CodexCatalogMerge, ContextSizesFromTheCacheAndFromTheUsersEdits) {
    const std::string station_sized_as_generated = station_sized(
        R"("effective_context_window_percent": 95, "auto_compact_token_limit": null)");
    // The result for a file with four changed fields. The sizes of 150000 differ from what was
    // recorded, but the station supplied both, so its 200000 wins. The limit of 120000 and the
    // percentage of 90 are not the station's, so they survive.
    const std::string station_sized_as_edited = station_sized(
        R"("effective_context_window_percent": 90, "auto_compact_token_limit": 120000)");
    // A size from the cache is recorded as generated: 64000 appears in both the entry and
    // `generated_context`, so the next merge will not take it for an edit. A kept edit is not: the
    // entry says 128000 while the record says 272000, which is how it is still known as an edit
    // next time. A cache entry whose window of 64000 exceeds its maximum of 1000 is ignored as a
    // whole, and the model stays without a size.
    const MergeCase rows[] = {
        {"a model nobody sized fails, naming it", unknown_model, std::nullopt, std::nullopt, "",
         missing_size_message},
        {"the models cache sizes it; its missing percentage counts as 95", unknown_model,
         std::nullopt,
         R"({"models": [{"slug": "other"}, {"slug": "mystery", "context_window": 64000}]})",
         R"({"models": [{"slug": "mystery", "context_window": 64000, "max_context_window": null,
                         "auto_compact_token_limit": null, "effective_context_window_percent": 95}],
             "_ferrolink": {"context_sources": {"mystery": "unknown"}, "gateway_context_fields": {"mystery": []},
                            "schema_version": 2,
                            "generated_context": {"mystery": {"context_window": 64000, "max_context_window": null,
                                                  "auto_compact_token_limit": null,
                                                  "effective_context_window_percent": 95}}}})",
         ""},
        {"an invalid cache entry is no help", unknown_model, std::nullopt,
         R"({"models": [{"slug": "mystery", "context_window": 64000, "max_context_window": 1000}]})",
         "", missing_size_message},
        {"an unparsable cache is ignored", unknown_model, std::nullopt, "{", "",
         missing_size_message},
        {"a size the station supplied is never taken from the cache", station_max, std::nullopt,
         R"({"models": [{"slug": "gpt-5.4", "context_window": 1000, "max_context_window": 1000}]})",
         station_sized_as_generated, ""},
        {"a field the user edited survives; the station's own fields do not", station_max,
         R"({"models": [{"slug": "gpt-5.4", "context_window": 150000, "max_context_window": 150000,
                         "auto_compact_token_limit": 120000, "effective_context_window_percent": 90}],
             "_ferrolink": {"generated_context": {"gpt-5.4": {"context_window": 272000, "max_context_window": 1000000,
                            "auto_compact_token_limit": null, "effective_context_window_percent": 95}}}})",
         std::nullopt, station_sized_as_edited, ""},
        {"a field as generated last time follows the new generation", bundled,
         R"({"models": [{"slug": "gpt-5", "context_window": 100000, "max_context_window": 272000}],
             "_ferrolink": {"generated_context": {"gpt-5": {"context_window": 100000, "max_context_window": 272000,
                            "effective_context_window_percent": 95}}}})",
         std::nullopt, bundled_as_generated, ""},
        {"an old file's placeholder sizes are regenerated", bundled,
         R"({"models": [{"slug": "gpt-5", "context_window": 32768, "max_context_window": 32768}]})",
         std::nullopt, bundled_as_generated, ""},
        {"an old file's other sizes are kept", bundled,
         R"({"models": [{"slug": "gpt-5", "context_window": 128000, "max_context_window": 128000}]})",
         std::nullopt,
         R"({"models": [{"slug": "gpt-5", "context_window": 128000, "max_context_window": 128000,
                         "auto_compact_token_limit": null, "effective_context_window_percent": 95}],
             "_ferrolink": {"context_sources": {"gpt-5": "bundled"}, "gateway_context_fields": {"gpt-5": []},
                            "schema_version": 2,
                            "generated_context": {"gpt-5": {"context_window": 272000, "max_context_window": 272000,
                                                  "auto_compact_token_limit": null,
                                                  "effective_context_window_percent": 95}}}})",
         ""},
        {"without field lists a gateway source owns every field", R"({
           "models": [{"slug": "m", "context_window": 5000, "max_context_window": 5000,
                       "effective_context_window_percent": 95}],
           "_ferrolink": {"context_sources": {"m": "gateway"}}})",
         R"({"models": [{"slug": "m", "context_window": 9, "max_context_window": 9,
                         "effective_context_window_percent": 50}]})",
         std::nullopt,
         R"({"models": [{"slug": "m", "context_window": 5000, "max_context_window": 5000,
                         "effective_context_window_percent": 95}],
             "_ferrolink": {"context_sources": {"m": "gateway"}, "schema_version": 2,
                            "generated_context": {"m": {"context_window": 5000, "max_context_window": 5000,
                                                  "auto_compact_token_limit": null,
                                                  "effective_context_window_percent": 95}}}})",
         ""},
        {"an edit that breaks the sizes is refused", bundled,
         R"({"models": [{"slug": "gpt-5", "context_window": 300000, "max_context_window": 272000}],
             "_ferrolink": {"generated_context": {"gpt-5": {"context_window": 272000, "max_context_window": 272000}}}})",
         std::nullopt, "", "模型的上下文容量超过最大容量，配置尚未写入。"},
    };
    // The last two rows cover ownership and conflict. With source `gateway` and no field list, the
    // station owns every field, so 9 and 50 on disk give way to 5000 and 95; the limit missing
    // from that entry is recorded as null but not added to it. In the final row 300000 counts as
    // an edit, yet it exceeds the maximum of 272000, and the merge fails instead of cutting it
    // down.
    for (const auto& row : rows) check(row);
}

TEST(CodexCatalogMerge, RefusesCatalogsItCannotRead) {
    // The brackets balance and a further member follows, so the text is well-formed JSON and its
    // depth is the only reason to refuse it. A parser that recursed once per level could run out
    // of stack here instead of returning an error.
    const std::string too_deep =
        R"({"models":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"b":1})";
    // The same deep text is fatal as the catalog on disk but ignored as the cache. Going on
    // without the former would lose the user's edits, while the latter only helps to fill in
    // sizes. The remaining rows break the built catalog itself: `models` of the wrong type gives
    // the same message as no `models`, and an entry that is not an object the same as one without
    // a slug.
    const MergeCase rows[] = {
        {"the catalog on disk is nested too deeply", bundled, too_deep, std::nullopt, "",
         "现有模型目录不是有效 JSON，配置尚未写入。"},
        {"a cache nested too deeply is ignored", bundled, std::nullopt, too_deep,
         bundled_as_generated, ""},
        {"the catalog on disk is not JSON", bundled, "{\"models\"", std::nullopt, "",
         "现有模型目录不是有效 JSON，配置尚未写入。"},
        {"no models array", R"({"models": {}})", std::nullopt, std::nullopt, "",
         "模型目录缺少 models，配置尚未写入。"},
        {"not even an object", "[]", std::nullopt, std::nullopt, "",
         "模型目录缺少 models，配置尚未写入。"},
        {"an entry without a slug", R"({"models": [{"context_window": 1}]})", std::nullopt,
         std::nullopt, "", "模型目录缺少模型名。"},
        {"an entry that is not an object", R"({"models": ["gpt-5"]})", std::nullopt, std::nullopt,
         "", "模型目录缺少模型名。"},
    };
    for (const auto& row : rows) check(row);
}

// The file as Codex reads it after a first and a second import from the built catalog.
TEST(CodexCatalogMerge, SecondImportOfABuiltCatalogKeepsTheEditedWindow) {
    auto catalog = build_codex_catalog(Json::object(), {"gpt-5", "gpt-5.4"});
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    auto first = merge_codex_catalog(*catalog, std::nullopt, std::nullopt);
    ASSERT_TRUE(first.has_value()) << first.error();
    // The merge returns the text without a final newline, which the comparison with dump(2) at the
    // end also relies on.
    EXPECT_NE(first->back(), '\n');
    Json metadata = Json::parse(*first)["_ferrolink"];
    std::vector<std::string> keys;
    for (const auto& member : metadata.items()) keys.push_back(member.key());
    // Order matters in this comparison: the two members from the built catalog come first, and the
    // two the merge adds follow them.
    EXPECT_EQ(keys, (std::vector<std::string>{"context_sources", "gateway_context_fields",
                                              "schema_version", "generated_context"}));

    Json edited = Json::parse(*first);
    // Only the entry changes and `generated_context` keeps the old window; that difference is what
    // marks the edit. The new value has to stay within the entry's maximum, if it has one, or the
    // second merge would refuse it.
    edited["models"][1]["context_window"] = 400000;
    auto second = merge_codex_catalog(*catalog, edited.dump(2), std::nullopt);
    ASSERT_TRUE(second.has_value()) << second.error();
    // Equality of the whole text shows more than the kept window: the record still holds the
    // generated value, so a third import would keep the edit too, and the second merge neither
    // adds nor reorders members.
    EXPECT_EQ(*second, edited.dump(2));
}

}  // namespace
}  // namespace ferrolink::models
