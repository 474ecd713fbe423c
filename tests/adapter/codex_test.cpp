/*
 * Checks what an import plans to write into Codex's config.toml and its model catalog, and when it
 * refuses. Most tests build a selection, put a config text into a temporary home, and let
 * codex_config read it and compute the changes; the texts are then compared without being applied.
 * When a catalog is written its change comes first and the config's last, which is why the tests
 * look at front() for one and back() for the other. The last two tests go through prepare and
 * apply instead, to cover the lock and the match between planned and written files.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "adapter/adapter.h"
#include "codex_config/codex_config.h"
#include "common/json.h"
#include "models/models.h"
#include "support.h"

namespace ferrolink::adapter {
namespace {

namespace fs = std::filesystem;
using paths::FileKind;
using setup_options::WebSearchMode;
using testing::read_file;
using testing::set_file;
using testing::TempHome;
using testing::write_file;

constexpr std::string_view profile_message =
    "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";

// The first id becomes the default model, so `selected` must not be empty. Model metadata comes
// from `station`; the empty object stands for a station that describes nothing.
models::PreparedSelection codex_selection(std::vector<std::string> selected = {"gpt-5", "gpt-5.4"},
                                          const Json& station = Json::object(),
                                          WebSearchMode web_search = WebSearchMode::Preserve) {
    models::PreparedSelection selection{};
    selection.client = Client::Codex;
    selection.api_key = "sk-relay-0123456789";
    selection.root = "https://relay.example.com/api";
    selection.default_model = selected.front();
    selection.options.web_search = web_search;
    // ASSERT cannot be used in a function that returns a value, so a failed build is recorded by
    // EXPECT and the helper goes on with a null catalog.
    auto catalog = models::build_codex_catalog(station, selected);
    EXPECT_TRUE(catalog.has_value()) << catalog.error();
    selection.codex_catalog = catalog.value_or(Json());
    // Moved last, because the default model and the catalog are both taken from this list first.
    selection.selected_models = std::move(selected);
    return selection;
}

// The search resumes behind the inserted value, so a value that contains the placeholder is not
// replaced again: "a" to "aa" in "ba" gives "baa" and stops. The placeholder must not be empty,
// since an empty one matches at every position and the loop would not end.
std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// GoogleTest builds a new fixture for each test, so each starts with its own home. The rows inside
// one test share that home, and files written for one row are still there for the next unless
// replaced.
class CodexAdapter : public ::testing::Test {
  protected:
    fs::path config_file() const { return home.paths().target(FileKind::CodexConfig); }
    fs::path catalog_file() const { return home.paths().target(FileKind::CodexCatalog); }
    // Expected texts write "@catalog" for the absolute catalog path.
    std::string with_catalog_path(std::string_view text) const {
        // The path lies under the test's own home and is known only at run time, while the
        // expected texts are file-level constants.
        return replaced(std::string(text), "@catalog", catalog_file().string());
    }

    // A config of nullopt stands for no config.toml yet. A failure to read the file and a refusal
    // to change it both come back as the same kind of error, so a caller sees the message but not
    // which step gave it.
    Result<std::vector<storage::Change>> changes_for(const std::optional<std::string>& config,
                                                     const models::PreparedSelection& selection) {
        set_file(config_file(), config);
        auto read = codex_config::read(home.paths());
        if (!read) return fail(read.error());
        // The parsed config is moved in and used up, so each call has to read the file afresh.
        auto changes = codex_config::changes(home.paths(), selection, selection.codex_catalog,
                                             std::move(*read));
        if (!changes) return fail(changes.error());
        // A member of a local object is not moved implicitly on return; without std::move the list
        // would be copied.
        return std::move(changes->changes);
    }

    TempHome home;
};

// The provider table every import writes, the same wherever it lands.
const std::string provider_table = R"([model_providers.ferrolink]
name = "ferrolink"
base_url = "https://relay.example.com/api/v1"
wire_api = "responses"
experimental_bearer_token = "sk-relay-0123456789"
requires_openai_auth = false
supports_websockets = false
)";

// Strings at file level are initialized in the order they are defined, so provider_table has to
// stay above each text that appends it.
const std::string new_file = R"(model = "gpt-5"
model_provider = "ferrolink"
web_search = "disabled"
model_catalog_json = "@catalog"

)" + provider_table;

const char* const realistic_before = R"(# Codex, set up by hand
model = "o3"   # the old favourite
model_provider = "openai"
model_reasoning_effort = "xhigh"
plan_mode_reasoning_effort = "high"
review_model = "o3"
approval_policy = "on-request"
openai_base_url = "https://proxy.example/v1"

# the built-in one, tuned
[model_providers.openai]
name = "OpenAI"
request_max_retries = 4

# my own relay
[model_providers.my-relay]
name = "Mine"
base_url = "https://mine.example/v1"

[agents]
default_subagent_model = "o3"
max_threads = 4

[mcp_servers.docs]
command = "docs-mcp"
args = ["--port", "7000"]
)";

// Keys already present change in place, so the comment after `model` survives; missing ones follow
// the last top-level key, and the new table goes to the end. Effort "xhigh" is dropped because
// gpt-5 does not offer it, while "high" for plan mode stays. The openai table goes together with
// the comment above it, but the user's own relay and its comment remain.
const std::string realistic_after = R"(# Codex, set up by hand
model = "gpt-5"   # the old favourite
model_provider = "ferrolink"
plan_mode_reasoning_effort = "high"
approval_policy = "on-request"
web_search = "disabled"
model_catalog_json = "@catalog"

# my own relay
[model_providers.my-relay]
name = "Mine"
base_url = "https://mine.example/v1"

[agents]
max_threads = 4

[mcp_servers.docs]
command = "docs-mcp"
args = ["--port", "7000"]

)" + provider_table;

// The effort is a number here, which is no valid level, and the blank profile must not count as an
// active one.
const char* const earlier_import_before = R"(profile = "  "
model = "gpt-5.4"
model_provider = "ferrolink"
web_search = "live" # search is worth it
model_reasoning_effort = 3

# written by the connector, keep
[model_providers.ferrolink]
name = "ferrolink"
base_url = "https://old.example.com/v1"
experimental_bearer_token = "sk-old"

[model_providers.ollama]
base_url = "http://localhost:11434/v1"

[profiles.fast]
model = "gpt-5-mini"
)";

// The old address and token are gone because the table is replaced whole, at its old place and
// under its old comment. The ollama table is removed, and the model inside [profiles.fast] is left
// alone.
const std::string earlier_import_after = R"(profile = "  "
model = "gpt-5"
model_provider = "ferrolink"
web_search = "live" # search is worth it
model_catalog_json = "@catalog"

# written by the connector, keep
)" + provider_table + R"(
[profiles.fast]
model = "gpt-5-mini"
)";

TEST_F(CodexAdapter, RewritesOnlyTheKeysItOwns) {
    struct Row {
        const char* name;
        std::optional<std::string> before;
        std::string after;
    };
    const Row rows[] = {
        {"no config.toml yet", std::nullopt, new_file},
        {"a hand-made config: reserved provider, stray routing and an unsupported effort go",
         realistic_before, realistic_after},
        {"an earlier import: the table is replaced in place, a valid web_search kept, a blank "
         "profile ignored",
         earlier_import_before, earlier_import_after},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto changes = changes_for(row.before, codex_selection());
        ASSERT_TRUE(changes.has_value()) << changes.error();
        // Stops the test before back() could be called on an empty list.
        ASSERT_EQ(changes->size(), 2u);
        const auto& config = changes->back();
        EXPECT_EQ(config.kind, FileKind::CodexConfig);
        EXPECT_EQ(config.before, row.before);
        EXPECT_EQ(config.after, with_catalog_path(row.after));
    }
}

TEST_F(CodexAdapter, EffortsStayOnlyWhenTheDefaultModelOffersThem) {
    struct Row {
        const char* config;
        const char* after_efforts;  // what remains of the two settings
    };
    // gpt-5 offers minimal, low, medium and high.
    const Row rows[] = {
        {"model_reasoning_effort = \"high\"\nplan_mode_reasoning_effort = \"xhigh\"\n",
         "model_reasoning_effort = \"high\"\n"},
        {"model_reasoning_effort = \"minimal\"\nplan_mode_reasoning_effort = 'low'\n",
         "model_reasoning_effort = \"minimal\"\nplan_mode_reasoning_effort = 'low'\n"},
        {"model_reasoning_effort = \"High\"\n", ""},
        {"model_reasoning_effort = true\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        auto changes = changes_for(std::string(row.config), codex_selection());
        ASSERT_TRUE(changes.has_value()) << changes.error();
        // Kept efforts hold their place and the new `model` line follows them directly, so the
        // prefix also shows that a rejected effort is gone: in the first row "xhigh" would
        // otherwise stand between the two. The level is compared with its case, so "High" is
        // dropped, as is the boolean.
        const std::string expected = std::string(row.after_efforts) + "model = \"gpt-5\"\n";
        EXPECT_TRUE(changes->back().after.starts_with(expected)) << changes->back().after;
    }
}

TEST_F(CodexAdapter, WithoutACatalogTheCatalogSettingGoes) {
    auto selection = codex_selection();
    selection.codex_catalog.reset();
    auto changes =
        changes_for("model_catalog_json = \"/elsewhere.json\"\nmodel = \"x\"\n", selection);
    ASSERT_TRUE(changes.has_value()) << changes.error();
    // With no catalog to write, the config is the single change left.
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_TRUE(
        changes->front().after.starts_with("model = \"gpt-5\"\nmodel_provider = \"ferrolink\"\n"))
        << changes->front().after;
    EXPECT_EQ(changes->front().after.find("model_catalog_json"), std::string::npos);
}

TEST_F(CodexAdapter, RefusesWhatItCannotWriteSafely) {
    struct Row {
        const char* name;
        std::string config;
        std::string expected;
    };
    // In "model = " the equals sign is column 7 and the space after it column 8, so the parser
    // reports the missing value at column 9. Expected texts are compared as prefixes, because the
    // parser's own wording follows the colon.
    const Row rows[] = {
        {"an active profile", "profile = \"work\"\n", std::string(profile_message)},
        {"an invalid web_search under preserve", "web_search = \"on\"\n",
         "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。"},
        {"config.toml that is not TOML", "model = \n",
         "无法解析 " + config_file().string() + "（第 1 行第 9 列）: "},
        {"a provider table that is a string", "model_providers = \"x\"\n",
         config_file().string() + " 里的 model_providers 不是表，为避免覆盖你的配置，没有写入"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto changes = changes_for(row.config, codex_selection());
        ASSERT_FALSE(changes.has_value());
        EXPECT_TRUE(changes.error().starts_with(row.expected)) << changes.error();
    }
}

// The catalog change comes first, made from the file's current contents.
TEST_F(CodexAdapter, AModelWithoutContextSizeNeedsCodexsOwnCache) {
    const Json station = Json::parse(R"({"data": [{"id": "mystery"}]})");
    auto changes = changes_for(std::nullopt, codex_selection({"mystery"}, station));
    ASSERT_FALSE(changes.has_value());
    EXPECT_EQ(changes.error(),
              "模型 mystery 未提供上下文容量。请让中转站在模型目录中提供 "
              "context_window，或取消勾选该模型后重试；"
              "尚未修改客户端配置。");

    // The selection stays the same as in the refused attempt; the size of 64000 can come only from
    // this file.
    write_file(home.paths().codex_dir / "models_cache.json",
               R"({"models": [{"slug": "mystery", "context_window": 64000}]})");
    write_file(catalog_file(), "{\"models\": []}");
    changes = changes_for(std::nullopt, codex_selection({"mystery"}, station));
    ASSERT_TRUE(changes.has_value()) << changes.error();
    const auto& catalog = changes->front();
    EXPECT_EQ(catalog.kind, FileKind::CodexCatalog);
    EXPECT_EQ(catalog.before, "{\"models\": []}");
    EXPECT_EQ(Json::parse(catalog.after)["models"][0]["context_window"], 64000);
}

// A second import keeps the user's edit of a context size only while config.toml
// still points at this system's catalog for the same station.
TEST_F(CodexAdapter, CarriesCatalogEditsOnlyFromItsOwnCatalog) {
    auto first = changes_for(std::nullopt, codex_selection());
    ASSERT_TRUE(first.has_value()) << first.error();
    // Starting from the generated text leaves everything but the one size as the import wrote it.
    Json edited = Json::parse(first->front().after);
    edited["models"][1]["context_window"] = 400000;
    write_file(catalog_file(), edited.dump(2));
    const std::string imported = first->back().after;

    struct Row {
        const char* name;
        std::string config;
        bool kept;
    };
    // Each row after the first breaks one condition by a single replacement in the imported
    // config, so a lost edit points to that condition.
    const Row rows[] = {
        {"as imported", imported, true},
        {"provider switched away",
         replaced(imported, "model_provider = \"ferrolink\"", "model_provider = \"x\""), false},
        {"catalog setting points elsewhere",
         replaced(imported, catalog_file().string(), "/tmp/other.json"), false},
        {"another station",
         replaced(imported, "https://relay.example.com/api/v1", "https://other.example/v1"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto again = changes_for(row.config, codex_selection());
        ASSERT_TRUE(again.has_value()) << again.error();
        // The edited file is the starting content in each row, even where the new catalog falls
        // back to the generated 272000.
        EXPECT_EQ(again->front().before, edited.dump(2));
        EXPECT_EQ(Json::parse(again->front().after)["models"][1]["context_window"],
                  row.kept ? 400000 : 272000);
    }
}

// What `prepare` gives without the lock is exactly what the import then commits, and
// preparing it writes nothing, not even the lock file.
TEST_F(CodexAdapter, PreparedChangesWithoutTheLockAreWhatTheImportWrites) {
    write_file(config_file(), "model = \"gpt-4.1\"  # mine\n");
    auto prepared = prepare(home.paths(), codex_selection(), Locking::None);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_FALSE(prepared->lock.has_value());
    // Has to be checked before apply runs, since the import may create this directory for its
    // lock.
    EXPECT_FALSE(fs::exists(home.paths().state_dir));
    ASSERT_TRUE(apply(home.paths(), codex_selection()).has_value());
    // The changes were computed before the import, from the original config, and are now compared
    // with what it left on disk.
    ASSERT_EQ(prepared->changes.size(), 2u);
    for (const auto& change : prepared->changes)
        EXPECT_EQ(read_file(home.paths().target(change.kind)), change.after);
}

TEST_F(CodexAdapter, PreparedWithTheLockKeepsOtherWritersOutUntilDropped) {
    {
        // The result owns the lock, so the end of this block releases it.
        auto prepared = prepare(home.paths(), codex_selection(), Locking::Hold);
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        auto second = storage::lock(home.paths());
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), "另一个导入操作正在进行，请稍后重试。");
        // A preview without the lock still works while another import holds it.
        EXPECT_TRUE(prepare(home.paths(), codex_selection(), Locking::None).has_value());
    }
    EXPECT_TRUE(storage::lock(home.paths()).has_value());
}

}  // namespace
}  // namespace ferrolink::adapter
