#include <unistd.h>

#include "fixture.h"

namespace ferrolink::compatibility {
namespace {

struct SearchCase {
    const char* name;
    // No value means that PATH is not set at all, which differs from an empty PATH but must lead
    // to the same result.
    std::optional<std::string> path_variable;  // "@" stands for the sandbox root
    std::vector<std::string> files;            // relative to the sandbox root
    std::optional<std::string> expected;
};

// Replaces each "@": with the root /tmp/s, "@/a:@/b" becomes "/tmp/s/a:/tmp/s/b". The text is a
// copy, so the table row stays as it is.
std::string with_root(std::string text, const fs::path& root) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, root.string());
    }
    return text;
}

// The working directory holds a "relbin/claude", so a relative PATH entry would find it.
TEST(FindExecutable, SearchesAbsolutePathEntriesThenLocalBinThenSystemDirs) {
    // "relbin::." holds a relative entry, an empty one and a dot. Shells read the last two as the
    // working directory, but here all three are skipped. In the "nowhere" row relbin/claude does
    // exist, and still nothing may be found.
    const SearchCase cases[] = {
        {"empty_path", "", {"home/alice/.local/bin/claude"}, "home/alice/.local/bin/claude"},
        {"unset_path",
         std::nullopt,
         {"home/alice/.local/bin/claude"},
         "home/alice/.local/bin/claude"},
        {"relative_entry_ignored",
         "relbin::.",
         {"home/alice/.local/bin/claude"},
         "home/alice/.local/bin/claude"},
        {"path_first", "@/a:@/b", {"b/claude", "home/alice/.local/bin/claude"}, "b/claude"},
        {"path_order", "@/a:@/b", {"a/claude", "b/claude"}, "a/claude"},
        {"local_bin_before_system",
         "",
         {"system-bin/claude", "home/alice/.local/bin/claude"},
         "home/alice/.local/bin/claude"},
        {"system_dir", "@/a", {"system-bin/claude"}, "system-bin/claude"},
        {"other_program_only", "@/a", {"a/codex"}, std::nullopt},
        {"nowhere", "relbin", {}, std::nullopt},
    };
    // The working directory belongs to the whole process, so it is saved once and restored in each
    // round before the sandbox is removed; otherwise the process would be left in a deleted
    // directory.
    const fs::path previous_directory = fs::current_path();
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.write("relbin/claude", "");
        for (const auto& file : c.files) sandbox.write(file, "");
        fs::current_path(sandbox.root());
        auto machine = sandbox.machine();
        machine.path_variable =
            c.path_variable.transform([&](auto text) { return with_root(text, sandbox.root()); });
        auto found = detail::find_executable(sandbox.home(), "claude", machine);
        fs::current_path(previous_directory);
        EXPECT_EQ(found, sandbox.at(c.expected)) << c.name;
    }
}

TEST(FindExecutable, WantsARegularFileBehindAnyLinkButNotTheExecuteBit) {
    Sandbox sandbox;
    fs::create_directories(sandbox.root() / "a/claude");  // a directory is no program
    fs::create_directories(sandbox.root() / "b");
    // A link whose target is missing has to be passed over, like the directory in "a".
    fs::create_symlink(sandbox.root() / "missing", sandbox.root() / "b/claude");
    fs::path target = sandbox.write("programs/claude-2.0", "");
    fs::create_directories(sandbox.root() / "c");
    // The link is accepted although its target has another file name, and the answer is the path
    // of the link, not that of the target.
    fs::create_symlink(target, sandbox.root() / "c/claude");
    auto machine = sandbox.machine();
    machine.path_variable = with_root("@/a:@/b:@/c", sandbox.root());
    EXPECT_EQ(detail::find_executable(sandbox.home(), "claude", machine),
              sandbox.root() / "c/claude");
}

struct BundleCase {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> bundles;  // path, identifier
    std::vector<std::string> names;
    std::optional<std::string> expected;
};

TEST(App, TakesTheFirstAcceptedBundleBySearchDirectoryThenName) {
    // The directory is decided before the name: an accepted ChatGPT.app in the system directory
    // beats Codex.app in the user's, even though Codex.app comes first in the list of names.
    // Within one directory the order of names decides. ChatGPT.app needs the right identifier, and
    // an unreadable one counts as a refusal; Codex.app is taken without one.
    const BundleCase cases[] = {
        {"system_first",
         {{"Applications/Claude.app", {}}, {"home/alice/Applications/Claude.app", {}}},
         {"Claude.app"},
         "Applications/Claude.app"},
        {"user_applications",
         {{"home/alice/Applications/Claude.app", {}}},
         {"Claude.app"},
         "home/alice/Applications/Claude.app"},
        {"name_order",
         {{"Applications/ChatGPT.app", "com.openai.codex"}, {"Applications/Codex.app", {}}},
         {"Codex.app", "ChatGPT.app"},
         "Applications/Codex.app"},
        {"accepted_shared_name_beats_user_dir",
         {{"Applications/ChatGPT.app", "com.openai.codex"},
          {"home/alice/Applications/Codex.app", {}}},
         {"Codex.app", "ChatGPT.app"},
         "Applications/ChatGPT.app"},
        {"other_identifier_ignored",
         {{"Applications/ChatGPT.app", "com.openai.chat"},
          {"home/alice/Applications/Codex.app", {}}},
         {"Codex.app", "ChatGPT.app"},
         "home/alice/Applications/Codex.app"},
        {"unreadable_identifier_ignored",
         {{"Applications/ChatGPT.app", std::nullopt}},
         {"Codex.app", "ChatGPT.app"},
         std::nullopt},
        {"nothing", {}, {"Claude.app"}, std::nullopt},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        // Without this tool no identifier could be read, and the rows that expect ChatGPT.app
        // would fail.
        sandbox.install_plist_buddy();
        for (const auto& [path, identifier] : c.bundles) sandbox.bundle(path, "1.0", identifier);
        EXPECT_EQ(detail::app(sandbox.home(), c.names, sandbox.machine()), sandbox.at(c.expected))
            << c.name;
    }
}

TEST(App, WantsADirectory) {
    Sandbox sandbox;
    // A plain file with the right name is not a bundle.
    sandbox.write("Applications/Claude.app", "");
    EXPECT_EQ(detail::app(sandbox.home(), {"Claude.app"}, sandbox.machine()), std::nullopt);
}

}  // namespace
}  // namespace ferrolink::compatibility
