/*
 * Checks that an import can be taken back: files return to their earlier contents, after the
 * current ones are saved in a safety copy. storage::commit plays the import and leaves a record;
 * list describes what can be restored, plan yields a review id, and apply accepts that id only
 * while the record and the files are unchanged. A marker beside the record stands for an import
 * that did not finish, and is undone before the record is used. Each test has its own temporary
 * home, so nothing carries over between tests.
 */
#include "restore/restore.h"

#include <gtest/gtest.h>

#include <regex>

#include "support.h"

namespace ferrolink::restore {
namespace {

using storage::digest;
using testing::Call;
using testing::Injector;
using testing::mode_of;
using testing::names_in;
using testing::read_file;
using testing::write_file;

class Restore : public ::testing::Test {
  public:
    const Paths& paths() const { return m_home.paths(); }
    fs::path config() const { return paths().target(FileKind::CodexConfig); }
    fs::path auth() const { return paths().target(FileKind::CodexAuth); }
    // The flag selects between two state files of the same client: false gives the record of
    // finished imports, true the marker of one that was interrupted.
    fs::path record() const { return paths().state_file(Client::Codex, false); }
    fs::path marker() const { return paths().state_file(Client::Codex, true); }

    // config.toml held "a" and auth.json did not exist; the import wrote "b" and "c".
    void import_once() {
        write_file(config(), "a");
        // Each change lists the kind, the contents before and the contents after. The empty
        // optional for auth.json is what later makes a restore delete that file instead of writing
        // it.
        ASSERT_TRUE(storage::commit(
            paths(), Client::Codex,
            {{FileKind::CodexConfig, "a", "b"}, {FileKind::CodexAuth, std::nullopt, "c"}}));
    }

    // A helper that returns a value cannot use ASSERT, so a failed plan is reported by EXPECT and
    // an empty Plan is returned.
    Plan plan_now(Client client = Client::Codex) const {
        auto planned = plan(paths(), client);
        EXPECT_TRUE(planned) << planned.error();
        return planned.value_or(Plan{});
    }

    // Plans and applies in one step, so the review id always fits the files as they are now. A
    // test of an outdated id has to call apply itself with one taken earlier.
    Result<RestoreResult> apply_now(bool overwrite = false, Client client = Client::Codex) const {
        return apply(paths(), client, plan_now(client).point.review_id.value_or(""), overwrite);
    }

    std::vector<std::string> safety_copies() const { return names_in(paths().recovery_dir()); }

    // A copy that is missing or does not parse comes back as a null Json, which then fails the
    // caller's comparison.
    Json safety_copy(const std::string& path) const {
        return parse_json_strict(read_file(path).value_or("")).value_or(Json());
    }

    // Relies on codex being the last of the four points, an order that the first test below pins.
    RestorePoint codex_point() const { return list(paths()).back(); }

  private:
    testing::TempHome m_home;
};

// A client without any import still gets a point, with its empty fields written as null, so the
// list has the same length and order in an untouched home.
TEST_F(Restore, ListsFourPointsInFixedOrder) {
    std::string expected = "[";
    for (std::string name : {"claude-desktop", "claude", "claude-vscode", "codex"}) {
        expected +=
            R"({"client":")" + name +
            R"(","available":false,"pending":false,"createdAt":null,"lastImportAt":null,"files":[],"reviewId":null,"error":null},)";
    }
    // The loop leaves a comma after the last object; it is overwritten by the closing bracket.
    expected.back() = ']';
    Json points = Json::array();
    for (const auto& point : list(paths())) points.push_back(to_json(point));
    EXPECT_EQ(points.dump(), expected);
}

TEST_F(Restore, PointDescribesTheImportAndFingerprintsIt) {
    import_once();
    const std::string record_text = read_file(record()).value();
    // The creation time is chosen during the commit, so it is read back from the record instead of
    // being predicted.
    const auto created_at = storage::backup_from_json(Json::parse(record_text))->created_at.value();
    // The id is the digest of a JSON array: the digest of the record's text, then a list of the
    // digests of the files now, here "b" and "c". Changing the record or either file therefore
    // gives another id.
    const std::string review = digest(R"([")" + digest(record_text) + R"(",[")" + digest("b") +
                                      R"(",")" + digest("c") + R"("]])");
    // createdAt comes from inside the record, while lastImportAt is the modification time of the
    // record file.
    EXPECT_EQ(to_json(codex_point()).dump(),
              R"({"client":"codex","available":true,"pending":false,"createdAt":)" +
                  std::to_string(created_at) + R"(,"lastImportAt":)" +
                  std::to_string(storage::modified_time(record()).value()) + R"(,"files":[)" +
                  R"({"label":"Codex 原有服务商、模型与设置","path":")" + config().string() +
                  R"(","existedBefore":true,"modifiedSinceImport":false},)" +
                  R"({"label":"Codex 原有登录或 API 凭据","path":")" + auth().string() +
                  R"(","existedBefore":false,"modifiedSinceImport":false}],"reviewId":")" + review +
                  R"(","error":null})");
}

// A file counts as modified only if it matches neither what the import wrote nor what was there
// before. For config.toml those are "b" and "a", so "z" or a missing file is a change. For
// auth.json they are "c" and no file, so deleting it is not.
TEST_F(Restore, TellsWhichFilesChangedSinceTheImport) {
    struct Case {
        std::string name;
        std::optional<std::string>
            config;  // the config file now; auth.json removed when `drop_auth`
        bool drop_auth;
        bool config_modified;
    };
    const Case cases[] = {
        {"untouched", "b", false, false},
        {"created file deleted", "b", true, false},
        {"existing file deleted", std::nullopt, false, true},
        {"edited", "z", false, true},
        {"put back by hand", "a", false, false},
    };
    // One import serves all the rows, since listing consumes nothing and each row sets both files
    // afresh.
    import_once();
    for (const auto& c : cases) {
        testing::set_file(config(), c.config);
        testing::set_file(auth(), c.drop_auth ? std::nullopt : std::optional<std::string>("c"));
        const auto files = codex_point().files;
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].modified_since_import, c.config_modified) << c.name;
        EXPECT_FALSE(files[1].modified_since_import) << c.name;
    }
}

TEST_F(Restore, PutsFilesBackKeepsASafetyCopyAndConsumesTheRecord) {
    import_once();
    auto restored = apply_now();
    ASSERT_TRUE(restored) << restored.error();
    // There is one safety copy for the whole restore, holding both files, not one for each.
    ASSERT_EQ(safety_copies().size(), 1u);
    const fs::path copy = paths().recovery_dir() / safety_copies()[0];
    EXPECT_TRUE(std::regex_match(safety_copies()[0], std::regex("codex-[0-9]+\\.json")));
    EXPECT_EQ(to_json(*restored).dump(),
              R"({"client":"codex","restoredFiles":2,"safetyBackupPath":")" + copy.string() +
                  R"(","wasPending":false})");
    EXPECT_EQ(read_file(config()), "a");
    // The file did not exist before the import, so putting it back means removing it.
    EXPECT_FALSE(fs::exists(auth()));
    EXPECT_EQ(paths().has_backup(Client::Codex), false);
    // The copy contains the contents of auth.json, so the file and its folder must be closed to
    // other users.
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_EQ(mode_of(paths().recovery_dir()), 0700u);
    Json saved = safety_copy(copy);
    // The time differs on each run and is dropped, so that the rest can be compared as exact text.
    saved.erase("createdAt");
    EXPECT_EQ(saved.dump(), R"({"version":1,"client":"codex","files":[)"
                            R"({"kind":"CodexConfig","path":")" +
                                config().string() +
                                R"(","contents":"b"},)"
                                R"({"kind":"CodexAuth","path":")" +
                                auth().string() + R"(","contents":"c"}]})");

    EXPECT_FALSE(codex_point().available);
    // The third argument is no review id, yet the error is about the missing backup: that is
    // checked before the id is compared.
    auto again = apply(paths(), Client::Codex, restored->safety_backup_path, false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "没有可恢复的配置备份。");
}

// A restore killed while writing its safety copy leaves a temporary holding the key.
TEST_F(Restore, RemovesWhatAKilledSafetyCopyLeftInTheRecoveryFolder) {
    import_once();
    // The helper returns the names that must still be there after the restore; leftovers outside
    // that list have to be gone.
    std::vector<std::string> expected = testing::plant_safety_copy_leftovers(paths());
    auto restored = apply_now();
    ASSERT_TRUE(restored) << restored.error();
    expected.push_back(fs::path(restored->safety_backup_path).filename());
    // The new copy's name was appended at the end, and the comparison depends on order.
    std::ranges::sort(expected);
    EXPECT_EQ(safety_copies(), expected);
}

TEST_F(Restore, ModifiedFilesAreOverwrittenOnlyWhenConfirmed) {
    // Covers both ways a file can differ from the import: edited to "z", and deleted.
    for (std::optional<std::string> modified :
         {std::optional<std::string>("z"), std::optional<std::string>()}) {
        // Wiping the home removes the previous round's state and safety copies; otherwise the
        // check for no copies would fail in the second round.
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        import_once();
        testing::set_file(config(), modified);

        auto refused = apply_now(false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "导入后的配置有新改动。请确认备份当前配置后再恢复。");
        // A refusal must come before the safety copy is written, not just before the files are
        // touched.
        EXPECT_TRUE(safety_copies().empty());
        EXPECT_EQ(read_file(config()), modified);

        auto restored = apply_now(true);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(read_file(config()), "a");
        const Json contents = safety_copy(restored->safety_backup_path)["files"][0]["contents"];
        // A file that was missing at the time of the restore is saved with null contents, which
        // keeps it distinct from an empty file.
        EXPECT_EQ(contents, modified ? Json(*modified) : Json(nullptr));
    }
}

TEST_F(Restore, StaleReviewIsRefusedBeforeAnythingIsWritten) {
    import_once();
    // The id is taken while auth.json still holds "c". Writing "c2" afterwards changes that file's
    // digest and with it the id.
    const std::string review = plan_now().point.review_id.value();
    write_file(auth(), "c2");
    // Agreeing to overwrite does not excuse an outdated id: the consent was given for other
    // contents.
    auto refused = apply(paths(), Client::Codex, review, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "备份或当前配置已经变化，请刷新预览后再恢复。");
    // Not even the recovery folder may be created on a refusal.
    EXPECT_FALSE(fs::exists(paths().recovery_dir()));
    EXPECT_EQ(read_file(config()), "b");
}

TEST_F(Restore, RecordPointingElsewhereIsShownAsTheError) {
    import_once();
    std::string text = read_file(record()).value();
    const std::string path = config().string();
    // Only the path stored in the record changes; the file it used to name stays in place.
    text.replace(text.find(path), path.size(), (paths().home / "elsewhere.toml").string());
    write_file(record(), text);
    const std::string message = "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。";
    const RestorePoint point = codex_point();
    EXPECT_FALSE(point.available);
    EXPECT_EQ(point.error, message);
    EXPECT_FALSE(point.review_id);
    // With no id to pass, the empty string is used, and overwrite is granted. The path error must
    // still win, so that a restore never writes to a place the client no longer uses.
    auto refused = apply(paths(), Client::Codex, "", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), message);
}

// The import leaves the file 0600, as it holds the key; the restore puts back the mode the
// user kept it in. A record from before modes were kept restores to 0600, as it did.
TEST_F(Restore, PutsBackTheModeTheFileHadBeforeTheImport) {
    struct Case {
        unsigned mode;
        bool record_keeps_mode;
        unsigned restored;
    };
    for (const Case c : {Case{0644, true, 0644}, Case{0640, true, 0640}, Case{0604, true, 0604},
                         Case{0644, false, 0600}}) {
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        write_file(config(), "a");
        // The mode has to be set before the commit, which stores it in the record.
        fs::permissions(config(), static_cast<fs::perms>(c.mode));
        ASSERT_TRUE(storage::commit(paths(), Client::Codex, {{FileKind::CodexConfig, "a", "b"}}));
        EXPECT_EQ(mode_of(config()), 0600u) << std::oct << c.mode;
        Json record_json = parse_json_strict(read_file(record()).value()).value();
        // The mode is kept as a plain number, so 0644 appears in the JSON as 420.
        EXPECT_EQ(record_json["entries"][0]["mode"], c.mode);
        if (!c.record_keeps_mode) {
            // Erasing the key imitates a record without modes. This may be done after the import
            // because apply_now plans from the record as it is then.
            record_json["entries"][0].erase("mode");
            write_file(record(), record_json.dump());
        }
        auto restored = apply_now();
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(read_file(config()), "a");
        EXPECT_EQ(mode_of(config()), c.restored) << std::oct << c.mode;
    }
}

TEST_F(Restore, InterruptedImportFirstThenTheOlderRecord) {
    import_once();
    // A second import died after writing config.toml.
    storage::Backup interrupted{
        1,
        "codex",
        7,
        {{FileKind::CodexConfig, config().string(), "b", digest("d"), std::nullopt}}};
    // The marker lists only config.toml, going from "b" to the digest of "d". With "d" on disk,
    // the file looks exactly as the interrupted import left it.
    write_file(marker(), to_json(interrupted).dump());
    write_file(config(), "d");
    EXPECT_TRUE(codex_point().pending);

    // The desktop client shares its state with Codex: asking for CodexDesktop finds the same
    // marker, and the result names codex.
    auto first = apply_now(false, Client::CodexDesktop);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->was_pending);
    EXPECT_EQ(first->client, "codex");
    // Only the marker's single entry is undone, so auth.json keeps the "c" of the finished import.
    EXPECT_EQ(first->restored_files, 1u);
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_EQ(read_file(auth()), "c");
    EXPECT_EQ(paths().pending(Client::Codex), false);

    const RestorePoint older = codex_point();
    EXPECT_TRUE(older.available);
    EXPECT_FALSE(older.pending);
    // config.toml is back at "b", which is what the older record expects, so this restore needs no
    // consent to overwrite.
    auto second = apply_now();
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->was_pending);
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_FALSE(fs::exists(auth()));
    EXPECT_FALSE(codex_point().available);
}

// The second import ended between saving the merged record and deleting its marker: the
// record already holds its hashes and its new catalog entry.
TEST_F(Restore, UndoingAnInterruptedImportLeavesTheRecordOfTheImportsThatStand) {
    import_once();
    const fs::path catalog = paths().target(FileKind::CodexCatalog);
    storage::Backup second{
        1,
        "codex",
        7,
        {{FileKind::CodexConfig, config().string(), "b", digest("d"), std::nullopt},
         {FileKind::CodexCatalog, catalog.string(), std::nullopt, digest("e"), std::nullopt}}};
    storage::Backup merged =
        storage::backup_from_json(*parse_json_strict(*read_file(record()))).value();
    // The merged entry keeps "a" as its earlier contents and only moves its hash forward to "d",
    // so the record alone would lead from "d" straight back to "a".
    merged.entries[0].after_hash = digest("d");
    merged.entries.push_back(second.entries[1]);
    write_file(record(), to_json(merged).dump());
    write_file(marker(), to_json(second).dump());
    write_file(config(), "d");
    write_file(catalog, "e");

    auto undone = apply_now();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_FALSE(fs::exists(catalog));

    const RestorePoint older = codex_point();
    // The catalog entry belonged to the undone import and must leave the record, bringing it from
    // three entries back to two.
    ASSERT_EQ(older.files.size(), 2u);
    // This needs the hash of config.toml to be back at that of "b". Had it stayed at "d", the
    // restored "b" would match neither the hash nor the original "a" and would be shown as
    // modified.
    for (const RestoreFile& file : older.files)
        EXPECT_FALSE(file.modified_since_import) << file.path;
    auto first = apply_now();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_FALSE(fs::exists(auth()));
}

TEST_F(Restore, WriteBackFailureNamesTheSafetyCopyAndCanBeRetried) {
    import_once();
    {
        // The injected failure lasts as long as this object, so the block has to end before the
        // retry.
        Injector injector;
        injector.fail(Call::create, "config.toml");
        auto failed = apply_now();
        ASSERT_FALSE(failed);
        // The safety copy is already written when the write-back fails, which is why the error can
        // name it.
        ASSERT_EQ(safety_copies().size(), 1u);
        const fs::path copy = paths().recovery_dir() / safety_copies()[0];
        EXPECT_EQ(failed.error(),
                  "无法创建临时配置文件。 恢复前的配置已保留在 " + copy.string() + "。");
        // The record is consumed only by a restore that succeeds; losing it here would leave
        // nothing to retry from.
        EXPECT_EQ(paths().has_backup(Client::Codex), true);
    }
    auto retried = apply_now();
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_FALSE(fs::exists(auth()));
}

}  // namespace
}  // namespace ferrolink::restore
