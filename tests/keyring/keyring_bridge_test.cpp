// The kept key through the real executable's bridge, against a station on 127.0.0.1:
// with a real Secret Service, with no D-Bus session at all, and with a Secret Service
// that is missing or never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "bridge_session.h"
#include "e2e_support.h"
#include "private_keyring.h"
#include "test_bus.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// The tests compare these texts for equality with what the bridge answers, so a change of wording
// in the program has to be repeated here.
constexpr const char* no_session = "系统钥匙串不可用：没有 D-Bus 会话。";
constexpr const char* no_service = "系统钥匙串不可用：没有运行中的密钥服务（Secret Service）。";
constexpr const char* no_response = "系统钥匙串没有及时响应；如果它正在请求解锁，请解锁后重试。";
constexpr const char* locked = "系统钥匙串已锁定，未能解锁。";
constexpr const char* no_kept_key = "这个中转站没有保存的密钥，请输入 API 密钥。";

// Gives each test a station that records the Authorization headers it receives and an empty home
// directory. The answers must not show the key, so the recorded header is how a test learns which
// key was really used.
class KeyringBridge : public ::testing::Test {
  protected:
    // The callback uses members declared after m_station, so it must not run before construction
    // is finished. The lock is needed because the test reads the list from its own thread.
    KeyringBridge()
        : m_station([this](const httplib::Request& request) {
              std::lock_guard lock(m_mutex);
              m_authorizations.push_back(request.get_header_value("Authorization"));
          }) {}

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name and process id keep tests that run side by side apart. Removing the
        // directory first clears what an earlier process with the same id may have left.
        m_home = fs::temp_directory_path() /
                 ("ferrolink-keyring-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Every answer is looked at: none may carry the key.
    Json call(BridgeSession& bridge, const std::string& command, const Json& args) {
        // The search covers the whole answer as text, so the key is found in an error message or a
        // nested member too. A hit fails the test but still returns the answer.
        Json answer = bridge.call(command, args);
        EXPECT_EQ(answer.dump().find(e2e_api_key), std::string::npos)
            << command << ": " << answer.dump();
        return answer;
    }

    Json discover(BridgeSession& bridge, Json key_members) {
        Json input{{"client", "claude"}};
        input.update(key_members);
        // Set after the merge, so key_members cannot replace it. The trailing "/v1/" makes the
        // program reduce the address to the station's root, which later calls expect back.
        input["baseUrl"] = m_station.url() + "/v1/";
        return call(bridge, "discover_models", {{"input", input}});
    }

    Json typed(bool remember) {
        Json members{{"apiKey", e2e_api_key}};
        // Without the wish to remember, the member is left out rather than sent as false, so the
        // tests cover its absence.
        if (remember) members["rememberKey"] = true;
        return members;
    }

    std::string last_authorization() {
        std::lock_guard lock(m_mutex);
        // An empty string means that no request has been recorded yet.
        return m_authorizations.empty() ? "" : m_authorizations.back();
    }

    Station m_station;
    fs::path m_home;
    std::mutex m_mutex;
    std::vector<std::string> m_authorizations;
};

TEST_F(KeyringBridge, RemembersUsesAndForgetsAKeyWithoutEverAnsweringIt) {
    const Json station{{"baseUrl", m_station.url()}};
    {
        // This session ends with the block, so the key can reach the next one only through the
        // keyring.
        BridgeSession bridge(m_home);
        EXPECT_EQ(call(bridge, "keyring_status", Json::object())["ok"],
                  Json::parse(R"({"available":true,"reason":null})"));
        EXPECT_EQ(call(bridge, "saved_key", station)["ok"]["saved"], false);
        const Json remembered = discover(bridge, typed(true));
        EXPECT_EQ(remembered["ok"]["keyRemembered"], true) << remembered.dump();
    }
    // A later run, as the window's next start: the key is there, masked only.
    BridgeSession bridge(m_home);
    // Stored through ".../v1/", asked for as ".../v1" and answered as the bare root: the three
    // spellings share one entry.
    EXPECT_EQ(call(bridge, "saved_key", {{"baseUrl", m_station.url() + "/v1"}})["ok"],
              Json({{"baseUrl", m_station.url()}, {"saved", true}, {"maskedKey", "s****3f"}}));
    EXPECT_EQ(call(bridge, "saved_keys", Json::object())["ok"],
              Json::array({{{"baseUrl", m_station.url()}, {"maskedKey", "s****3f"}}}));
    const Json used = discover(bridge, {{"useSavedKey", true}});
    ASSERT_TRUE(used.contains("ok")) << used.dump();
    // This session was never given the key, so the header shows that it was read from the keyring.
    EXPECT_EQ(last_authorization(), std::string("Bearer ") + e2e_api_key);
    // The session holds the kept key for the preview, as it would a typed one.
    const Json preview = call(bridge, "preview_config",
                              {{"input",
                                {{"discoveryId", used["ok"]["discoveryId"]},
                                 {"selectedModels", {"claude-sonnet-4-5"}},
                                 {"defaultModel", "claude-sonnet-4-5"}}}});
    EXPECT_TRUE(preview.contains("ok")) << preview.dump();

    // Another test home sees none of it.
    const fs::path other = m_home / "other-home";
    fs::create_directories(other);
    {
        BridgeSession elsewhere(other);
        EXPECT_EQ(call(elsewhere, "saved_keys", Json::object())["ok"], Json::array());
        // Forgetting from the other home finds nothing and must leave this home's entry alone; the
        // true answer to the next forget proves that it did.
        EXPECT_EQ(call(elsewhere, "forget_key", station)["ok"]["forgotten"], false);
    }

    EXPECT_EQ(call(bridge, "forget_key", station)["ok"]["forgotten"], true);
    // With the entry gone, discovery ends in an error that asks for a key.
    EXPECT_EQ(discover(bridge, {{"useSavedKey", true}})["error"], no_kept_key);
    EXPECT_EQ(call(bridge, "saved_keys", Json::object())["ok"], Json::array());
    // Nothing of ours below the home holds the key.
    for (const auto& [path, bytes] : snapshot(m_home, true)) {
        EXPECT_EQ(bytes.find(e2e_api_key), std::string::npos) << path;
    }
}

TEST_F(KeyringBridge, WithoutADBusSessionTheKeyringSaysSoAndATypedKeyStillWorks) {
    const fs::path runtime = m_home / "runtime";
    fs::create_directories(runtime);
    // Closes the usual ways to a session bus: the address itself, the automatic start that needs a
    // display, and the socket in the runtime directory, which here is empty.
    BridgeSession bridge(m_home, {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                  {"DISPLAY", std::nullopt},
                                  {"XDG_RUNTIME_DIR", runtime.string()}});
    // The status call succeeds and gives the reason as data, while the calls that need an entry
    // return the same text as their error.
    EXPECT_EQ(call(bridge, "keyring_status", Json::object())["ok"],
              Json({{"available", false}, {"reason", no_session}}));
    EXPECT_EQ(call(bridge, "saved_key", {{"baseUrl", m_station.url()}})["error"], no_session);
    EXPECT_EQ(call(bridge, "saved_keys", Json::object())["error"], no_session);
    EXPECT_EQ(discover(bridge, {{"useSavedKey", true}})["error"], no_session);

    const Json plain = discover(bridge, typed(false));
    ASSERT_TRUE(plain.contains("ok")) << plain.dump();
    // The member is absent when remembering was not asked for. When it was asked for and failed,
    // as below, it is false and comes with a message, and the discovery itself still succeeds.
    EXPECT_FALSE(plain["ok"].contains("keyRemembered"));
    const Json asked = discover(bridge, typed(true));
    ASSERT_TRUE(asked.contains("ok")) << asked.dump();
    EXPECT_EQ(asked["ok"]["keyRemembered"], false);
    EXPECT_EQ(asked["ok"]["keyringMessage"], no_session);
}

TEST_F(KeyringBridge, ASecretServiceThatIsMissingOrNeverAnswersIsReportedWithinTheBound) {
    TestBus bus;
    const Variables on_bus{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    {
        // On this bus nothing has the service's name yet, so the reason differs from having no
        // session at all.
        BridgeSession bridge(m_home, on_bus);
        EXPECT_EQ(call(bridge, "keyring_status", Json::object())["ok"],
                  Json({{"available", false}, {"reason", no_service}}));
    }
    // From here the name has an owner, so a call waits for a reply that does not come, and the
    // reason changes to no_response.
    bus.own_secret_service_name();
    BridgeSession bridge(m_home, on_bus);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call(bridge, "keyring_status", Json::object())["ok"],
              Json({{"available", false}, {"reason", no_response}}));
    // Answered at the keyring's 5-second bound, well before D-Bus's own 25 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A keyring that does not answer costs only the remembering: the typed key still discovers the
    // models.
    const Json asked = discover(bridge, typed(true));
    ASSERT_TRUE(asked.contains("ok")) << asked.dump();
    EXPECT_EQ(asked["ok"]["keyringMessage"], no_response);
}

TEST_F(KeyringBridge, ALockedKeyringWhoseUnlockCannotHappenSaysSoAndNeverAnswersNoKey) {
    // A bus and keyring of this test's own, so locking it does not touch the one the rest of the
    // program shares.
    TestBus bus;
    bus.start_keyring();
    const Variables on_bus{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    BridgeSession bridge(m_home, on_bus);
    // An entry must exist before the lock, or the answers below could not tell "locked" from "no
    // key".
    ASSERT_EQ(discover(bridge, typed(true))["ok"]["keyRemembered"], true);
    // Locked, as a screen lock does; the unlock prompt has no display to appear on.
    bus.lock_keyring();
    const Json station{{"baseUrl", m_station.url()}};
    // A locked keyring still counts as available, since its service answers. The lock shows only
    // when an entry is needed.
    EXPECT_EQ(call(bridge, "keyring_status", Json::object())["ok"]["available"], true);
    // Reading, listing, forgetting and discovery all report the lock; an empty result or
    // no_kept_key would tell the user that the key is lost.
    EXPECT_EQ(call(bridge, "saved_key", station)["error"], locked);
    EXPECT_EQ(call(bridge, "saved_keys", Json::object())["error"], locked);
    EXPECT_EQ(call(bridge, "forget_key", station)["error"], locked);
    EXPECT_EQ(discover(bridge, {{"useSavedKey", true}})["error"], locked);
    const Json asked = discover(bridge, typed(true));
    ASSERT_TRUE(asked.contains("ok")) << asked.dump();
    EXPECT_EQ(asked["ok"]["keyringMessage"], locked);
}

}  // namespace
}  // namespace ferrolink::testing
