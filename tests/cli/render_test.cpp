// What `status` prints for people at a terminal's width: the tables first, each
// warning once with the clients it concerns, long paths cut in their middle, and the
// clients that would stay connected to a station if ferrolink were removed.
#include "cli/render.h"

#include <gtest/gtest.h>

#include "cli/text.h"
#include "common/json.h"

namespace ferrolink::cli {
namespace {

const std::string desktop_profile =
    "/home/someone-with-a-long-name/.config/Claude-3p/"
    "configLibrary/761c488f-5a98-4c98-bac9-8b667c5be40a.json";

// by_ferrolink sets both hasBackup and connection.byFerrolink, so an entry is either connected by
// ferrolink with a backup to restore, or neither.
Json client(const std::string& name, const std::string& path, Json warnings,
            bool by_ferrolink = false) {
    return {
        {"client", name},
        {"hasBackup", by_ferrolink},
        {"pending", false},
        {"configExists", true},
        {"configPath", path},
        {"connection", {{"baseUrl", "https://relay.example.com"}, {"byFerrolink", by_ferrolink}}},
        {"compatibility", {{"installed", false}, {"warnings", std::move(warnings)}}}};
}

// The notices built here differ in nothing but the name, which is what lets print_status fold them
// into one line listing the names.
std::string not_installed(const std::string& name) {
    return "未在常用位置检测到" + name +
           "。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。";
}

const std::string shared_codex =
    "Codex 桌面版和终端版共用配置；导入与恢复会同时影响两者的本地会话。";

// The two Codex entries share one configPath and are connected by ferrolink; claude-desktop has
// its own path and is not. That gives the tests a group to merge and a client to leave out of the
// restore list.
Json status() {
    const std::string codex = "/home/u/.codex/config.toml";
    return {{"sandbox", false},
            {"clients",
             {client("codex-desktop", codex, {not_installed("Codex 桌面版"), shared_codex}, true),
              client("codex", codex, {not_installed("Codex 终端版"), shared_codex}, true),
              client("claude-desktop", desktop_profile, {not_installed("Claude 桌面版")})}}};
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST(Status, SaysEachWarningOnceWithTheClientsItConcerns) {
    std::string out;
    print_status(status(), Page{}, out);
    EXPECT_EQ(out.find("CLIENT"), 0u) << out;
    // The sentence is printed once, with the names joined by 、 in the order of the clients before
    // it.
    EXPECT_NE(out.find("codex-desktop, codex, claude-desktop: warning: 未在常用位置检测到Codex "
                       "桌面版、Codex 终端版、Claude 桌面版。可以先保存配置；"),
              std::string::npos)
        << out;
    EXPECT_EQ(count(out, "未在常用位置检测到"), 1u) << out;
    EXPECT_NE(out.find("codex-desktop, codex: warning: " + shared_codex + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(count(out, shared_codex), 1u) << out;
    // The Codex entry points share their files and their restore.
    EXPECT_NE(
        out.find("restore first):\n  codex-desktop, codex: ferrolink restore --client codex\n"),
        std::string::npos)
        << out;
    // Its by_ferrolink is false, so no restore command may name it.
    EXPECT_EQ(out.find("claude-desktop: ferrolink restore"), std::string::npos) << out;
}

TEST(Status, CutsLongPathsInTheMiddleAtTheTerminalsWidthAndShowsThemWholeWhenWide) {
    std::string narrow;
    print_status(status(), Page{.width = 80}, narrow);
    EXPECT_EQ(narrow.find(desktop_profile), std::string::npos) << narrow;
    // The prefix takes 18 columns and leaves 62 for the path: 10 for the folder's start, 1 for the
    // ellipsis, 10 for the folder's end with its slash, and 41 for the file name, which stays
    // whole.
    const std::string line =
        "  claude-desktop: /home/some…igLibrary/761c488f-5a98-4c98-bac9-8b667c5be40a.json\n";
    EXPECT_NE(narrow.find(line), std::string::npos) << narrow;
    // display_width counts the newline as one column, so it is taken off.
    EXPECT_EQ(display_width(line) - 1, 80u);

    std::string wide;
    print_status(status(), Page{.width = 80, .wide = true}, wide);
    EXPECT_NE(wide.find("  claude-desktop: " + desktop_profile + "\n"), std::string::npos) << wide;
}

}  // namespace
}  // namespace ferrolink::cli
