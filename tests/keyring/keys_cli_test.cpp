// The kept key from the command line, through the real executable against a real
// Secret Service: import --remember-key, --saved-key, keys list and keys forget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/json.h"
#include "e2e_support.h"
#include "fake_secret_service.h"
#include "ferrolink_process.h"
#include "private_keyring.h"
#include "test_bus.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

class KeysCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds only the process id, so tests in one process reuse the path; clearing it
        // here and in TearDown keeps them apart.
        m_home = fs::temp_directory_path() / ("ferrolink-keys-cli-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        write_tree(m_home, ClientFixture("codex", m_home, m_station.url()).before());
    }
    void TearDown() override {
        // The path is still empty if SetUp failed before setting it.
        if (!m_home.empty()) fs::remove_all(m_home);
    }

    // Every run is looked at: the key is never printed, on either stream.
    Finished run(std::vector<std::string> args,
                 const std::optional<std::string>& key = std::nullopt,
                 const Variables& variables = {}) {
        args.insert(args.end(), {"--home", m_home.string()});
        Finished finished = run_ferrolink(args, key, "", variables);
        EXPECT_EQ(finished.out.find(e2e_api_key), std::string::npos) << finished.out;
        EXPECT_EQ(finished.err.find(e2e_api_key), std::string::npos) << finished.err;
        return finished;
    }

    // Names the station with "/v1", while later commands use the bare root or "/v1/"; they must
    // all reach the same entry.
    std::vector<std::string> import_args() const {
        return {"import",  "--client", "codex", "--station", m_station.url() + "/v1",
                "--model", "gpt-5.4",  "--yes"};
    }

    std::vector<std::string> remember_args() const {
        std::vector<std::string> remember = import_args();
        remember.push_back("--remember-key");
        return remember;
    }

    // Every command that reads the keyring, each failing with `message` and nothing else on
    // standard error: no key read as "no key", and no GLib warning.
    void expect_every_read_fails(const Variables& on_bus,
                                 const ::testing::Matcher<const std::string&>& message) {
        const std::vector<std::vector<std::string>> reads = {
            {"keys", "list"},
            {"keys", "forget", "--station", m_station.url()},
            {"models", "--client", "codex", "--station", m_station.url(), "--saved-key"}};
        for (const auto& args : reads) {
            const Finished finished = run(args, std::nullopt, on_bus);
            EXPECT_EQ(finished.status, 1) << args[1];
            EXPECT_THAT(finished.err, message) << args[1];
            EXPECT_EQ(finished.out, "") << args[1];
        }
    }

    Station m_station;
    fs::path m_home;
};

constexpr const char* locked = "系统钥匙串已锁定，未能解锁。";

FakeSecretService::Behaviour failing(std::string method, std::string name, std::string message) {
    FakeSecretService::Behaviour behaviour;
    behaviour.failing_method = std::move(method);
    behaviour.error_name = std::move(name);
    behaviour.error_message = std::move(message);
    return behaviour;
}

FakeSecretService::Behaviour holding(std::vector<FakeSecretService::Item> items) {
    FakeSecretService::Behaviour behaviour;
    behaviour.items = std::move(items);
    return behaviour;
}

FakeSecretService::Behaviour misshapen() {
    FakeSecretService::Behaviour behaviour;
    behaviour.misshapen_search = true;
    return behaviour;
}

TEST_F(KeysCli, ImportRemembersTheKeyThatLaterRunsUseListAndForget) {
    std::vector<std::string> remember = import_args();
    remember.push_back("--remember-key");
    const Finished imported = run(remember, e2e_api_key);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("The key is kept in the system keyring for this station.\n"),
              std::string::npos)
        << imported.out;

    const Finished listed = run({"keys", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string url = m_station.url();
    EXPECT_EQ(listed.out,
              "STATION" + std::string(url.size() - 5, ' ') + "KEY\n" + url + "  s****3f\n");
    // Compared after parsing, so the layout of the JSON text is free to change.
    const Json document = Json::parse(run({"keys", "list", "--json"}).out);
    EXPECT_EQ(
        document,
        Json({{"keys", Json::array({{{"baseUrl", m_station.url()}, {"maskedKey", "s****3f"}}})}}));

    // No key anywhere in the environment: the kept one is used.
    const Finished models =
        run({"models", "--client", "codex", "--station", m_station.url(), "--saved-key"});
    ASSERT_EQ(models.status, 0) << models.err;
    EXPECT_NE(models.out.find("gpt-5.4-mini"), std::string::npos) << models.out;
    std::vector<std::string> again = import_args();
    again.push_back("--saved-key");
    // No key is passed here, so the import succeeds only if it takes the kept one.
    EXPECT_EQ(run(again).status, 0);

    const Finished forgotten = run({"keys", "forget", "--station", m_station.url() + "/v1/"});
    EXPECT_EQ(forgotten.status, 0) << forgotten.err;
    EXPECT_EQ(forgotten.out, "Forgot the key kept for " + m_station.url() + ".\n");
    // A second forget is told apart from the first by its message, which shows that the entry was
    // really removed.
    EXPECT_EQ(run({"keys", "forget", "--station", m_station.url()}).out,
              "No key was kept for " + m_station.url() + ".\n");
    EXPECT_EQ(run({"keys", "list"}).out, "No key is kept in the system keyring.\n");
    const Finished refused =
        run({"models", "--client", "codex", "--station", m_station.url(), "--saved-key"});
    // The refusal goes to standard error with status 1, in the same words the bridge uses for a
    // missing key.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "这个中转站没有保存的密钥，请输入 API 密钥。\n");

    // Of our own files, none holds the key: only the client files the import wrote do.
    for (const auto& [path, bytes] : snapshot(m_home / ".ferrolink", true)) {
        EXPECT_EQ(bytes.find(e2e_api_key), std::string::npos) << path;
    }
}

// The keyring's libraries are loaded by the commands that use the keyring, and by no other.
TEST_F(KeysCli, OnlyTheCommandsThatUseTheKeyringLoadItsLibraries) {
    const Variables traced{{"LD_DEBUG", "files"}};
    const Finished status = run({"status"}, std::nullopt, traced);
    ASSERT_EQ(status.status, 0);
    EXPECT_NE(status.err.find("file=libc.so.6"), std::string::npos) << "no trace of the loader";
    EXPECT_EQ(status.err.find("libsecret"), std::string::npos);
    EXPECT_EQ(status.err.find("libglib-2.0"), std::string::npos);
    const Finished listed = run({"keys", "list"}, std::nullopt, traced);
    ASSERT_EQ(listed.status, 0);
    EXPECT_NE(listed.err.find("file=libsecret-1.so.0"), std::string::npos);
}

// After a restart or an SSH login the login keyring is loaded from disk, locked, and its
// unlock prompt has nowhere to appear: the kept key is there, and every command says so.
TEST_F(KeysCli, AKeyringLoadedLockedFromDiskIsLockedForEveryCommand) {
    TestBus bus;
    bus.start_keyring();
    const Variables on_bus{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    ASSERT_EQ(run(remember_args(), e2e_api_key, on_bus).status, 0);
    bus.restart_keyring_locked();

    expect_every_read_fails(on_bus, std::string(locked) + "\n");
    const Finished stored = run(remember_args(), e2e_api_key, on_bus);
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_NE(stored.out.find(std::string("The key was not kept: ") + locked + "\n"),
              std::string::npos)
        << stored.out;
}

// A service that answers with errors, or with replies of the wrong shape, is reported as
// what it answered, never as a missing D-Bus session.
TEST_F(KeysCli, AServiceThatFailsIsReportedAsItsAnswer) {
    struct Case {
        FakeSecretService::Behaviour behaviour;
        ::testing::Matcher<const std::string&> message;
    };
    const std::vector<Case> cases = {
        {failing("SearchItems", "org.example.Keyring.Error.DiskFull",
                 "no space left for the keyring"),
         "系统钥匙串出错：no space left for the keyring（org.example.Keyring.Error.DiskFull）\n"},
        // A standard D-Bus error, which GLib knows by its name.
        {failing("SearchItems", "org.freedesktop.DBus.Error.AccessDenied", "refused by policy"),
         "系统钥匙串出错：refused by policy（org.freedesktop.DBus.Error.AccessDenied）\n"},
        // GLib's own words on the reply's type follow.
        {misshapen(), ::testing::StartsWith("系统钥匙串的回答无法读取：")},
    };
    for (const Case& each : cases) {
        TestBus bus;
        FakeSecretService service(bus.address(), each.behaviour);
        expect_every_read_fails({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, each.message);
    }
}

// More matching items than anyone keeps: refused at once, whatever their number.
TEST_F(KeysCli, AServiceHoldingTwentyThousandMatchingItemsIsRefusedAtOnce) {
    TestBus bus;
    FakeSecretService service(
        bus.address(), holding(std::vector<FakeSecretService::Item>(
                           20000, {{{"root", m_station.url()}, {"scope", "x"}}, "sk-crowd"})));
    expect_every_read_fails({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}},
                            "系统钥匙串中符合的条目超过 1000 个，未读取。\n");
    EXPECT_TRUE(service.deleted().empty());
}

// The service's matching is not taken on trust: an item it answers for another station,
// another home or another program's schema is neither used, listed nor deleted.
TEST_F(KeysCli, AnItemWhoseAttributesWereNotAskedForIsNotTaken) {
    TestBus bus;
    const std::string scope = "test:" + fs::canonical(m_home).string();
    FakeSecretService service(
        bus.address(),
        holding(
            {{{{"root", "https://other.example"}, {"scope", scope}}, "sk-other-station"},
             {{{"root", m_station.url()}, {"scope", "user"}}, "sk-users-own"},
             {{{"root", m_station.url()}}, "sk-no-scope"},
             {{{"root", m_station.url()}, {"scope", scope}, {"xdg:schema", "org.example.Other"}},
              "sk-other-program"}}));
    const Variables on_bus{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    const Finished refused =
        run({"models", "--client", "codex", "--station", m_station.url(), "--saved-key"},
            std::nullopt, on_bus);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "这个中转站没有保存的密钥，请输入 API 密钥。\n");
    EXPECT_EQ(run({"keys", "forget", "--station", m_station.url()}, std::nullopt, on_bus).out,
              "No key was kept for " + m_station.url() + ".\n");
    EXPECT_TRUE(service.deleted().empty());
    // Listing asks for the scope alone: the other station's item is this home's, and shown.
    EXPECT_EQ(run({"keys", "list"}, std::nullopt, on_bus).out,
              "STATION                KEY\nhttps://other.example  sk****on\n");
}

}  // namespace
}  // namespace ferrolink::testing
