// The Secret Service keyring against a real GNOME Keyring in a throw-away session:
// what it keeps, what the service holds for it, and whose entries each scope sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "keyring/keyring.h"
#include "private_keyring.h"

namespace ferrolink::keyring {
namespace {

using ferrolink::testing::secret_tool_search;
using ferrolink::testing::secret_tool_store;

// A test home of its own per test, so tests running side by side never see each other.
Scope test_scope(const std::string& name) {
    return Scope{
        std::filesystem::path("/tmp/ferrolink-keyring-" + name + "-" + std::to_string(::getpid()))};
}

TEST(SecretService, StoresLooksUpReplacesListsAndForgets) {
    auto keys = secret_service(test_scope("cycle"));
    ASSERT_TRUE(keys->available()) << keys->available().error();
    EXPECT_EQ(keys->look_up("https://b.example").value(), std::nullopt);

    ASSERT_TRUE(keys->store("https://b.example", "sk-first-0000"));
    ASSERT_TRUE(keys->store("https://a.example:8443/api", "sk-other-1111"));
    ASSERT_TRUE(keys->store("https://b.example", "sk-second-2222"));
    EXPECT_EQ(keys->look_up("https://b.example").value(), "sk-second-2222");
    auto listed = keys->list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u) << "a second store replaces the entry";
    EXPECT_EQ((*listed)[0].root, "https://a.example:8443/api");
    EXPECT_EQ((*listed)[0].key, "sk-other-1111");
    EXPECT_EQ((*listed)[1].key, "sk-second-2222");

    EXPECT_EQ(keys->forget("https://b.example").value(), true);
    EXPECT_EQ(keys->forget("https://b.example").value(), false);
    EXPECT_EQ(keys->look_up("https://b.example").value(), std::nullopt);
    EXPECT_EQ(keys->forget("https://a.example:8443/api").value(), true);
    EXPECT_TRUE(keys->list()->empty());
}

TEST(SecretService, AnEntryNamesItsHostAndScopeAndHoldsTheKeyOnlyAsItsSecret) {
    const Scope scope = test_scope("entry");
    auto keys = secret_service(scope);
    ASSERT_TRUE(keys->store("https://relay.example:8443/api", "sk-only-the-secret-9999"));
    const std::string seen = secret_tool_search("scope", scope.attribute());
    EXPECT_NE(seen.find("label = ferrolink API 密钥 · relay.example:8443\n"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("attribute.root = https://relay.example:8443/api\n"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("attribute.scope = " + scope.attribute() + "\n"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("secret = sk-only-the-secret-9999\n"), std::string::npos) << seen;
    // The key appears once, as the secret, and in no attribute or label.
    EXPECT_EQ(seen.find("sk-only"), seen.find("secret = ") + std::string("secret = ").size())
        << seen;
    EXPECT_EQ(seen.find("sk-only", seen.find("sk-only") + 1), std::string::npos) << seen;
    ASSERT_TRUE(keys->forget("https://relay.example:8443/api"));
}

TEST(SecretService, EachScopeSeesOnlyItsOwnEntries) {
    const std::string root = "https://shared.example";
    auto first = secret_service(test_scope("first"));
    auto second = secret_service(test_scope("second"));
    ASSERT_TRUE(first->store(root, "sk-first-home-0000"));
    // The user's own entry for the same station, as the desktop would have made it.
    secret_tool_store("user entry", "sk-users-own-1111", {{"root", root}, {"scope", "user"}});

    EXPECT_EQ(second->look_up(root).value(), std::nullopt);
    EXPECT_TRUE(second->list()->empty());
    EXPECT_EQ(second->forget(root).value(), false);
    EXPECT_EQ(first->look_up(root).value(), "sk-first-home-0000");
    ASSERT_EQ(first->list()->size(), 1u);
    EXPECT_EQ(secret_service(Scope{})->look_up(root).value(), "sk-users-own-1111");

    EXPECT_EQ(first->forget(root).value(), true);
    EXPECT_EQ(secret_service(Scope{})->forget(root).value(), true);
}

// A test home's entries are filed under its canonical path, byte for byte: every spelling of
// one home finds them, and homes whose names differ only in bytes that are not UTF-8 do not.
TEST(SecretService, ATestHomeIsItsCanonicalPathByteForByte) {
    namespace fs = std::filesystem;
    const fs::path base = fs::canonical(fs::temp_directory_path()) /
                          ("ferrolink-keyring-homes-" + std::to_string(::getpid()));
    fs::create_directories(base / "home");
    fs::create_directory_symlink(base / "home", base / "link");
    const std::string root = "https://home.example";
    ASSERT_TRUE(secret_service(Scope{base / "home"})->store(root, "sk-canonical-0000"));
    for (const fs::path& spelling :
         {base / "home/", base / "home/.", base / "link", base / "link/.", base / "link/../home"}) {
        EXPECT_EQ(secret_service(Scope{spelling})->look_up(root).value(), "sk-canonical-0000")
            << spelling;
    }

    const fs::path first = base / "home\xff";
    const fs::path second = base / "home\xfe";
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_TRUE(secret_service(Scope{first})->store(root, "sk-first-ff-1111"));
    EXPECT_EQ(secret_service(Scope{second})->look_up(root).value(), std::nullopt);
    EXPECT_TRUE(secret_service(Scope{second})->list()->empty());
    // The escape that carries the byte names no other home, not even one spelled like it.
    EXPECT_EQ(Scope{first}.attribute(), "test:" + base.string() + "/home%FF");
    EXPECT_EQ(secret_service(Scope{base / "home%FF"})->look_up(root).value(), std::nullopt);
    EXPECT_EQ(secret_service(Scope{first})->look_up(root).value(), "sk-first-ff-1111");

    EXPECT_EQ(secret_service(Scope{first})->forget(root).value(), true);
    EXPECT_EQ(secret_service(Scope{base / "link"})->forget(root).value(), true);
    fs::remove_all(base);
}

}  // namespace
}  // namespace ferrolink::keyring
