/*
 * Tests how a backup record is turned into JSON and how a stored record is checked when it is
 * loaded. One test pins the exact serialised text and its round trip. The table-driven test builds
 * record text by hand, writes it to the state file of a fresh temporary home and compares the
 * loader's answer with the expected message. The last test covers a record file that does not
 * exist.
 */
#include <gtest/gtest.h>

#include "storage/storage.h"
#include "support.h"

namespace ferrolink::storage {
namespace {

using testing::TempHome;
using testing::write_file;

TEST(BackupRecord, IsCompactJsonInKeyOrder) {
    // The two entries cover both forms of the optional fields. An absent `before` is written as
    // null, while an absent mode leaves its key out. The mode is octal here but decimal in JSON,
    // so 0644 becomes 420.
    Backup record{1,
                  "codex",
                  5,
                  {{FileKind::CodexConfig, "/h/.codex/config.toml", "a = 1\n", "ab", 0644},
                   {FileKind::CodexAuth, "/h/.codex/auth.json", std::nullopt, "cd", std::nullopt}}};
    EXPECT_EQ(
        to_json(record).dump(),
        R"({"version":1,"client":"codex","createdAt":5,"entries":[)"
        R"({"kind":"CodexConfig","path":"/h/.codex/config.toml","before":"a = 1\n","after_hash":"ab","mode":420},)"
        R"({"kind":"CodexAuth","path":"/h/.codex/auth.json","before":null,"after_hash":"cd"}]})");
    auto decoded = backup_from_json(to_json(record));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(to_json(*decoded), to_json(record));
}

// The head is pasted in as raw text, so a case can repeat a key or leave one out. It must not be
// empty, because a comma follows it.
std::string record_json(std::string_view head, std::string_view entries) {
    return "{" + std::string(head) + R"(,"entries":[)" + std::string(entries) + "]}";
}

// The entry has no mode, so the case that loads also shows that the mode is optional.
std::string entry(const TempHome& home, std::string_view kind, std::string_view file) {
    return R"({"kind":")" + std::string(kind) + R"(","path":")" +
           (home.paths().codex_dir / file).string() + R"(","before":null,"after_hash":"00"})";
}

// Several cases break more than one rule, and the expected message shows which check wins. Five
// entries include CodexAuth four times yet report a mismatch, so the count comes before the
// duplicate check. The repeated CodexConfig also has a wrong path, yet the duplicate is reported.
TEST(LoadBackup, ChecksInOrder) {
    struct Case {
        std::string name;
        // A function rather than a string, because the paths depend on the home that the loop
        // creates for each case.
        std::function<std::string(const TempHome&)> text;
        // Empty means that the record must load.
        std::string expected;
    };
    const std::string head = R"("version":1,"client":"codex","createdAt":1)";
    auto config = [](const TempHome& h) { return entry(h, "CodexConfig", "config.toml"); };
    auto record_with = [&](std::function<std::string(const TempHome&)> entries,
                           std::string record_head) {
        // Captures by value, since the returned function outlives both parameters.
        return [=](const TempHome& h) { return record_json(record_head, entries(h)); };
    };
    // Corrupted means the text cannot be decoded into a record; mismatch means it can, but its
    // version, client, kinds or entry count do not fit. Version 256 is therefore corrupted, while
    // version 2 is a mismatch.
    const std::string corrupted = "备份文件损坏，未修改任何配置。";
    const std::string mismatch = "备份文件与当前工具不匹配，未修改任何配置。";
    const Case cases[] = {
        {"not JSON", [](const TempHome&) { return std::string("{"); }, corrupted},
        {"nested too deeply",
         [](const TempHome&) {
             return R"({"entries":)" + std::string(100000, '[') + std::string(100000, ']') +
                    R"(,"version":1})";
         },
         corrupted},
        {"repeated key", record_with(config, head + R"(,"client":"codex")"), corrupted},
        {"unknown kind",
         record_with([](const TempHome& h) { return entry(h, "Other", "x"); }, head), corrupted},
        {"version past a byte", record_with(config, R"("version":256,"client":"codex")"),
         corrupted},
        {"negative createdAt",
         record_with(config, R"("version":1,"client":"codex","createdAt":-1)"), corrupted},
        {"entry without after_hash",
         record_with(
             [](const TempHome&) { return std::string(R"({"kind":"CodexConfig","path":"/x"})"); },
             head),
         corrupted},
        {"mode beyond the permission bits",
         record_with(
             [](const TempHome&) {
                 // 2560 is octal 5000, which lies wholly above 0777.
                 return std::string(
                     R"({"kind":"CodexConfig","path":"/x","after_hash":"00","mode":2560})");
             },
             head),
         corrupted},
        {"mode as text",
         record_with(
             [](const TempHome&) {
                 return std::string(
                     R"({"kind":"CodexConfig","path":"/x","after_hash":"00","mode":"0644"})");
             },
             head),
         corrupted},
        {"version 2", record_with(config, R"("version":2,"client":"codex")"), mismatch},
        {"codex-desktop", record_with(config, R"("version":1,"client":"codex-desktop")"), mismatch},
        {"no entries", record_with([](const TempHome&) { return std::string(); }, head), mismatch},
        {"five entries",
         record_with(
             [](const TempHome& h) {
                 std::string five = entry(h, "CodexConfig", "config.toml");
                 for (int i = 0; i < 4; ++i) five += "," + entry(h, "CodexAuth", "auth.json");
                 return five;
             },
             head),
         mismatch},
        {"kind of another client",
         record_with([](const TempHome& h) { return entry(h, "ClaudeSettings", "settings.json"); },
                     head),
         mismatch},
        {"same kind twice",
         record_with(
             [](const TempHome& h) {
                 return entry(h, "CodexConfig", "config.toml") + "," +
                        entry(h, "CodexConfig", "other.toml");
             },
             head),
         "备份包含重复文件，未修改任何配置。"},
        {"path elsewhere",
         record_with([](const TempHome& h) { return entry(h, "CodexConfig", "moved.toml"); }, head),
         "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。"},
        {"same file written differently, extra keys, no createdAt",
         record_with(
             [](const TempHome& h) {
                 std::string text = entry(h, "CodexConfig", "config.toml");
                 std::string path = (h.paths().codex_dir / "config.toml").string();
                 std::string odd = h.home().string() + "//./.codex//config.toml";
                 // Same file, but with doubled slashes and a dot segment, so paths cannot be
                 // compared as plain text.
                 text.replace(text.find(path), path.size(), odd);
                 return text.substr(0, text.size() - 1) + R"(,"note":true})";
             },
             R"("version":1,"client":"codex","extra":[1])"),
         ""},
    };
    for (const auto& c : cases) {
        TempHome home;
        const fs::path record_path = home.paths().state_file(Client::Codex, false);
        const std::string text = c.text(home);
        write_file(record_path, text);
        // Loads as CodexDesktop from the Codex state file: the two clients share a record, which
        // must name "codex".
        auto loaded = load_backup(home.paths(), Client::CodexDesktop, record_path);
        if (c.expected.empty()) {
            ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
            // The loaded text is the file's own content, unknown keys included, not a new
            // serialisation.
            EXPECT_EQ(loaded->text, text);
            EXPECT_FALSE(loaded->record.created_at);
            EXPECT_FALSE(loaded->record.entries[0].before);
        } else {
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error(), c.expected) << c.name;
        }
    }
}

TEST(LoadBackup, MissingRecordHasNothingToRestore) {
    TempHome home;
    auto loaded =
        load_backup(home.paths(), Client::Claude, home.paths().state_file(Client::Claude, false));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "没有可恢复的配置备份。");
}

}  // namespace
}  // namespace ferrolink::storage
