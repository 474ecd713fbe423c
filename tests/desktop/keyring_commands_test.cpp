// The keyring commands and the kept key in discover_models, in process, over an
// in-memory keyring: what each answers, what it never answers, and the failures.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "desktop/app_state.h"
#include "desktop/commands.h"
#include "fake_server.h"

namespace ferrolink::desktop {
namespace {

using ferrolink::testing::FakeServer;

constexpr const char* typed_key = "sk-typed-0123456789abcdef";
// The mask shown for this key is "sk-****210", its first three and last three characters. The
// tests therefore look for "fedcba", from the middle, to detect a leak that a mask would not
// explain.
constexpr const char* kept_key_text = "sk-kept-fedcba9876543210";

// Keys by root; `failure` makes every call answer that message instead.
class MemoryKeyring final : public keyring::Keyring {
  public:
    // Tests read and change the map directly, so they can arrange or inspect entries without going
    // through the commands under test.
    std::map<std::string, std::string> entries;
    // An empty text means the keyring works. The tests switch it on midway, so a failing keyring
    // can still hold entries stored earlier.
    std::string failure;
    /// Runs after each look-up, before its answer: another program at work.
    std::function<void()> after_look_up;

    Result<void> available() override {
        if (!failure.empty()) return fail(failure);
        return {};
    }
    Result<void> store(std::string_view root, std::string_view key) override {
        if (!failure.empty()) return fail(failure);
        // Storing under a root that already has a key replaces the key, so there is at most one
        // for each root.
        entries[std::string(root)] = key;
        return {};
    }
    Result<std::optional<std::string>> look_up(std::string_view root) override {
        if (!failure.empty()) return fail(failure);
        // The answer is copied before the hook runs. A hook that clears the entries therefore
        // leaves this look-up successful and makes the next one find nothing.
        std::optional<std::string> found;
        if (auto entry = entries.find(std::string(root)); entry != entries.end())
            found = entry->second;
        if (after_look_up) after_look_up();
        return found;
    }
    Result<bool> forget(std::string_view root) override {
        if (!failure.empty()) return fail(failure);
        // A root without an entry gives false and not an error; errors are kept for a keyring that
        // fails.
        return entries.erase(std::string(root)) == 1;
    }
    Result<std::vector<keyring::Entry>> list() override {
        if (!failure.empty()) return fail(failure);
        std::vector<keyring::Entry> listed;
        // The map is ordered by root, so the list has a fixed order that the expected JSON arrays
        // can rely on.
        for (const auto& [root, key] : entries) listed.push_back({root, key});
        return listed;
    }
};

// Serves one model to the key it knows and 401 to any other; remembers the last key sent.
class Station {
  public:
    // The server starts inside the constructor, after its route is set, so url() can be used as
    // soon as the station exists.
    explicit Station(std::string accepted) : m_accepted(std::move(accepted)) {
        m_server.server().Get(
            "/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
                const std::string authorization = request.get_header_value("Authorization");
                {
                    std::lock_guard lock(m_mutex);
                    // The key is recorded before it is checked, so last_key() also reports one
                    // that was refused. The "Bearer " prefix is cut off to allow comparison with
                    // the bare key.
                    m_last_key = authorization.substr(std::string("Bearer ").size());
                }
                if (authorization != "Bearer " + m_accepted) {
                    response.status = 401;
                    return;
                }
                response.set_content(R"({"data":[{"id":"m1"}]})", "application/json");
            });
        m_server.start();
    }
    std::string url() const { return m_server.url(); }
    std::string last_key() {
        std::lock_guard lock(m_mutex);
        return m_last_key;
    }

  private:
    std::string m_accepted;
    FakeServer m_server;
    std::mutex m_mutex;
    std::string m_last_key;
};

class KeyringCommands : public ::testing::Test {
  protected:
    KeyringCommands() {
        auto memory = std::make_unique<MemoryKeyring>();
        // The pointer is taken before ownership moves into the state. It stays usable for as long
        // as m_state keeps the keyring and must not be deleted here.
        m_keys = memory.get();
        m_state = std::make_unique<AppState>(paths::Paths::for_home("/nonexistent-home"),
                                             std::move(memory));
    }

    // Calling the body directly skips the dispatcher, so the answer is returned straight away and
    // no waiting is needed.
    Result<Json> run(const Command& command, const Json& args) {
        return command.body(*m_state, args);
    }

    // key_members holds whatever says where the key comes from: apiKey, useSavedKey or
    // rememberKey. baseUrl is set after the merge, so the argument wins over a member of the same
    // name.
    Result<Json> discover(const std::string& base_url, Json key_members) {
        Json input{{"client", "codex"}};
        input.update(key_members);
        input["baseUrl"] = base_url;
        return run(discover_models_command(), Json{{"input", input}});
    }

    MemoryKeyring* m_keys;
    std::unique_ptr<AppState> m_state;
};

TEST_F(KeyringCommands, SavedKeyAnswersOnlyTheMaskedKeyUnderTheRootEveryoneShares) {
    m_keys->entries["https://relay.example/api"] = kept_key_text;
    auto saved = run(saved_key_command(), Json{{"baseUrl", "HTTPS://Relay.example:443/api/v1/"}});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(
        *saved,
        Json::parse(
            R"({"baseUrl":"https://relay.example/api","saved":true,"maskedKey":"sk-****210"})"));

    // An address without a key is still answered with its root; saved is false and the mask is
    // null, so the page needs no error handling for it.
    EXPECT_EQ(run(saved_key_command(), Json{{"baseUrl", "https://other.example"}}).value(),
              Json::parse(R"({"baseUrl":"https://other.example","saved":false,"maskedKey":null})"));
    // Plain HTTP is refused for a remote host before any look-up result could be shown. The local
    // stations of the other tests use HTTP, which is accepted for this machine.
    EXPECT_EQ(run(saved_key_command(), Json{{"baseUrl", "http://relay.example"}}).error(),
              "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。");
    EXPECT_EQ(run(saved_key_command(), Json::object()).error(), "缺少参数 baseUrl");

    // Another program may write entries of our kind: what is not a key or not a root shows nothing
    // of itself.
    m_keys->entries["https://relay.example/api"] = "\x1b[2Jsk-0123456789";
    // The key is well formed, but the trailing slash means the name is not a root in its reduced
    // form. The entry is left out of the list below.
    m_keys->entries["https://bad.example/"] = "sk-0123456789abcdef";
    EXPECT_EQ(
        run(saved_key_command(), Json{{"baseUrl", "https://relay.example/api"}})->at("maskedKey"),
        "****");
    // The keyring holds two entries and one is listed. Its value begins with a control character,
    // so the mask shows none of its characters, not even the first and last three.
    EXPECT_EQ(run(saved_keys_command(), Json::object()).value(),
              Json::parse(R"([{"baseUrl":"https://relay.example/api","maskedKey":"****"}])"));
}

TEST_F(KeyringCommands, ForgetListAndStatusAnswerWhatTheKeyringSays) {
    m_keys->entries["https://a.example"] = kept_key_text;
    // Seven characters are too few to show both ends without revealing nearly the whole key, so
    // this one is masked as "****".
    m_keys->entries["https://b.example"] = "sk-0123";
    EXPECT_EQ(run(saved_keys_command(), Json::object()).value(),
              Json::parse(R"([{"baseUrl":"https://a.example","maskedKey":"sk-****210"},)"
                          R"({"baseUrl":"https://b.example","maskedKey":"****"}])"));
    // The address is reduced to its root here as well, so "/v1" still finds the entry. Asking
    // again, below, answers false because it is gone.
    EXPECT_EQ(run(forget_key_command(), Json{{"baseUrl", "https://a.example/v1"}}).value(),
              Json::parse(R"({"baseUrl":"https://a.example","forgotten":true})"));
    EXPECT_EQ(run(forget_key_command(), Json{{"baseUrl", "https://a.example"}})->at("forgotten"),
              false);
    EXPECT_EQ(run(keyring_status_command(), Json::object()).value(),
              Json::parse(R"({"available":true,"reason":null})"));

    // The status command reports the failure inside a successful answer, as the reason. The
    // commands in the loop below need the keyring to do their work, so they return the same text
    // as their error.
    m_keys->failure = "系统钥匙串没有响应，请稍后重试。";
    EXPECT_EQ(run(keyring_status_command(), Json::object()).value(),
              Json::parse(R"({"available":false,"reason":"系统钥匙串没有响应，请稍后重试。"})"));
    for (const auto& [command, args] : std::vector<std::pair<Command, Json>>{
             {saved_key_command(), {{"baseUrl", "https://b.example"}}},
             {forget_key_command(), {{"baseUrl", "https://b.example"}}},
             {saved_keys_command(), Json::object()}}) {
        EXPECT_EQ(run(command, args).error(), m_keys->failure) << command.name;
    }
}

TEST_F(KeyringCommands, DiscoveryUsesTheKeptKeyWhichNeverComesBack) {
    Station station(kept_key_text);
    // The entry is stored under the bare station address while the discovery asks with "/v1/"
    // added, so the key is found when the look-up uses the root.
    m_keys->entries[station.url()] = kept_key_text;
    auto response = discover(station.url() + "/v1/", {{"useSavedKey", true}});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(station.last_key(), kept_key_text);
    EXPECT_EQ(response->dump().find("fedcba"), std::string::npos);
    // keyRemembered answers a request to keep a key. A discovery that uses a kept key did not ask
    // for that, so the member is absent.
    EXPECT_FALSE(response->contains("keyRemembered"));
    models::SelectionInput input;
    input.discovery_id = (*response)["discoveryId"];
    input.selected_models = {"m1"};
    input.default_model = "m1";
    // The session holds the full key even though the response does not, because the import needs
    // it later.
    EXPECT_EQ(m_state->prepare_from_session(input)->api_key, kept_key_text);

    // The entry goes between the page's look and the discovery: a clear message, no session.
    m_keys->entries.clear();
    EXPECT_EQ(discover(station.url(), {{"useSavedKey", true}}).error(),
              "这个中转站没有保存的密钥，请输入 API 密钥。");
    // The discovery failed before any request was sent, yet the earlier session is gone too: a
    // failure at this stage also leaves nothing to import from.
    EXPECT_EQ(m_state->prepare_from_session(input).error(), "请先获取可用模型。");
    m_keys->entries[station.url()] = kept_key_text;
    // The hook empties the keyring after every look-up. The saved-key command still sees the entry
    // and answers true; the discovery after it looks again and finds nothing, so it must not rely
    // on the earlier answer.
    m_keys->after_look_up = [this] { m_keys->entries.clear(); };
    ASSERT_TRUE(run(saved_key_command(), Json{{"baseUrl", station.url()}})->at("saved"));
    EXPECT_EQ(discover(station.url(), {{"useSavedKey", true}}).error(),
              "这个中转站没有保存的密钥，请输入 API 密钥。");

    // A keyring that fails is reported with its own message, which keeps it distinct from one that
    // works but has no key for this station.
    m_keys->failure = "系统钥匙串不可用：没有 D-Bus 会话。";
    EXPECT_EQ(discover(station.url(), {{"useSavedKey", true}}).error(), m_keys->failure);
}

TEST_F(KeyringCommands, ATypedKeyIsKeptOnlyWhenAskedAndOnlyOnceTheStationAcceptsIt) {
    Station station(typed_key);
    auto plain = discover(station.url(), {{"apiKey", typed_key}});
    ASSERT_TRUE(plain) << plain.error();
    // The six are discoveryId, client, baseUrl, models, capabilities and warnings. Unless
    // rememberKey is given, neither keyRemembered nor keyringMessage is added.
    EXPECT_EQ(plain->size(), 6u) << "unchanged when the keyring is not asked for";
    EXPECT_TRUE(m_keys->entries.empty());

    EXPECT_EQ(discover(station.url(), {{"apiKey", "sk-wrong-key"}, {"rememberKey", true}}).error(),
              "密钥未通过验证，请检查是否复制完整。");
    // The station answered 401, so nothing was stored: the key is kept after the station accepts
    // it, not when it is typed.
    EXPECT_TRUE(m_keys->entries.empty());

    auto remembered = discover(" " + station.url() + "/v1 ",
                               {{"apiKey", std::string(" ") + typed_key}, {"rememberKey", true}});
    ASSERT_TRUE(remembered) << remembered.error();
    EXPECT_EQ(remembered->at("keyRemembered"), true);
    EXPECT_FALSE(remembered->contains("keyringMessage"));
    // Both the address and the key were sent with extra spaces. Comparing the whole map shows that
    // each was stored trimmed, under the root, and that no second entry was made.
    EXPECT_EQ(m_keys->entries, (std::map<std::string, std::string>{{station.url(), typed_key}}));

    // A keyring that fails never fails the discovery: the user is told, the models are there.
    m_keys->failure = "系统钥匙串已锁定，未能解锁。";
    auto unkept = discover(station.url(), {{"apiKey", typed_key}, {"rememberKey", true}});
    ASSERT_TRUE(unkept) << unkept.error();
    // The entry from the previous step is still in the map, so keyRemembered reports whether this
    // attempt stored the key, not whether one exists.
    EXPECT_EQ(unkept->at("keyRemembered"), false);
    EXPECT_EQ(unkept->at("keyringMessage"), m_keys->failure);
    EXPECT_EQ(unkept->at("models").size(), 1u);
}

}  // namespace
}  // namespace ferrolink::desktop
