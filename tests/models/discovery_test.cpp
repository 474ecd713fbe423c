/*
 * Runs model discovery against local HTTP servers and checks the outcome: the models found, the
 * route capabilities, the warnings, or the exact message of a failure. Station is the common
 * stage: a test registers answers by path, calls discover, and then reads back which requests
 * arrived and in what order. That record is what proves retries, redirects not followed and
 * capability requests not made. Other tests call catalog_models and DiscoveryInput::decode
 * directly, without a server. Several documents are sized to land just under or just over a limit,
 * so their byte counts matter.
 */
#include "models/discovery.h"

#include <gtest/gtest.h>

#include <mutex>

#include "failure.h"
#include "fake_server.h"
#include "models/session.h"

namespace ferrolink::models {
namespace {

using ferrolink::testing::message_of;

using namespace std::chrono_literals;
using ferrolink::testing::FakeServer;
using ferrolink::testing::SelfSignedCertificate;

constexpr const char* key = "sk-discovery-test-0123456789";
// Messages are compared in full, so a change of wording in the discovery code has to be repeated
// here.
const std::string unreachable = "无法连接 API，请检查网络、证书和 API 地址。";
const std::string not_found =
    "此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。";
const std::string empty_catalog = "密钥返回的模型目录为空，请检查分组是否有可用模型。";
const std::string invalid_json = "API 返回的模型目录不是有效 JSON。";
// The text has to end in its closing brace: one test overwrites the last character with a comma to
// append further members.
constexpr const char* valid_capabilities =
    R"({"object":"quorvale.connect_capabilities","schema_version":1,
        "models":{"m":{"messages":{"status":"supported"}}}})";

// Long enough for a loaded machine to finish a request, short enough for a test to wait out.
http::Options short_limit() {
    return http::Options{.time_limit = 1500ms};
}

// A station whose answers each test decides, recording every request it gets.
class Station {
  public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    // One catch-all route serves every GET path, so a test can register answers after the server
    // has started. A request without a registered answer gets 404, which many tests rely on for
    // the capabilities address.
    Station() {
        m_server.server().Get(
            R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
                std::string target = request.path;
                // Only the first query parameter goes into the recorded target, which is enough
                // for requests that carry just the client version.
                if (!request.params.empty())
                    target +=
                        "?" + request.params.begin()->first + "=" + request.params.begin()->second;
                // The answer is copied under the lock and called after it is released. Some
                // answers block until a gate opens, and holding the mutex that long would also
                // block requests() and on().
                Answer answer;
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(target);
                    auto found = m_answers.find(target);
                    // An answer for the exact query wins, and the bare path is the fallback. An
                    // answer for "/v1/models" therefore also serves a Codex request with a version
                    // query, unless the test registered that one separately.
                    if (found == m_answers.end()) found = m_answers.find(request.path);
                    if (found != m_answers.end()) answer = found->second;
                }
                if (answer) {
                    answer(request, response);
                } else {
                    response.status = 404;
                }
            });
        m_server.start();
    }

    /// Answers requests for `target` (a path, optionally with its query).
    void on(const std::string& target, Answer answer) {
        // Registering the same target again replaces the earlier answer, so a test can change what
        // the station says between two calls.
        std::lock_guard lock(m_mutex);
        m_answers[target] = std::move(answer);
    }
    void on(const std::string& target, int status, std::string body = "") {
        // Captures by copy, since the answer runs long after this call has returned. An empty body
        // leaves the response without content, only with its status.
        on(target, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!body.empty()) response.set_content(body, "application/json");
        });
    }

    std::vector<std::string> requests() {
        // Returns a copy, so the caller can compare it while the server is still able to record
        // more.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::string url() const { return m_server.url(); }
    ferrolink::testing::Gate& gate() { return m_server.gate(); }

    Result<Discovered> discover(Client client, const http::Options& options = {}) {
        // The qualified name is needed: inside the class, plain discover would find this member
        // instead of the free function.
        return models::discover({client, key, url()}, options);
    }

  private:
    FakeServer m_server;
    // Guards the answers and the recorded requests, which the server's handler and the test's own
    // thread both use.
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::vector<std::string> m_requests;
};

TEST(Discovery, MapsEveryStatusToItsMessageWithoutFollowingRedirects) {
    const std::vector<std::pair<int, std::string>> cases = {
        {401, "密钥未通过验证，请检查是否复制完整。"},
        {403, "此密钥没有访问权限，请检查分组、有效期或账户状态。"},
        {404, not_found},
        {405, not_found},
        {429, "请求过于频繁或额度受限，请稍后重试。"},
        {301, "模型目录暂时不可用（HTTP 301），配置尚未写入。"},
        {500, "模型目录暂时不可用（HTTP 500），配置尚未写入。"},
    };
    for (const auto& [status, message] : cases) {
        Station station;
        // Every answer carries a usable catalog and a Location that leads to another one.
        // Discovery could only succeed here by ignoring the status or following the redirect, and
        // either would show up as the wrong message.
        station.on("/v1/models", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", "/elsewhere");
            response.set_content(R"({"data":[{"id":"m"}]})", "application/json");
        });
        station.on("/elsewhere", 200, R"({"data":[{"id":"m"}]})");
        EXPECT_EQ(message_of(station.discover(Client::Claude)), message) << status;
        // Exactly one request: no visit to "/elsewhere", and no question about capabilities after
        // a refused catalog, although this is a Claude client.
        EXPECT_EQ(station.requests(), std::vector<std::string>{"/v1/models"}) << status;
    }
}

TEST(Discovery, CodexRetriesOnceWithoutTheVersionQuery) {
    const std::string versioned = "/v1/models?client_version=0.162.0";
    // These four statuses are taken to mean that the station may not accept the query, so the
    // plain address is tried next.
    for (int status : {400, 404, 405, 422}) {
        Station station;
        station.on(versioned, status);
        station.on("/v1/models", 200, R"({"data":[{"id":"m"}]})");
        auto found = station.discover(Client::CodexDesktop);
        ASSERT_TRUE(found.has_value()) << status << ": " << found.error();
        EXPECT_EQ(found->models, (std::vector<ModelChoice>{{"m", "m"}}));
        // Codex clients do not ask about routes, so there is no note saying that the routes are
        // unverified. The two recorded requests confirm it.
        EXPECT_FALSE(found->capabilities.note.has_value());
        EXPECT_EQ(station.requests(), (std::vector<std::string>{versioned, "/v1/models"}))
            << status;
    }
    // Other failures are final, and so is the second answer.
    Station refusing;
    refusing.on(versioned, 401);
    // 401 is about the key, not the query, so asking again without the query is not attempted.
    EXPECT_EQ(message_of(refusing.discover(Client::Codex)), "密钥未通过验证，请检查是否复制完整。");
    EXPECT_EQ(refusing.requests(), std::vector<std::string>{versioned});
    Station missing;
    // Nothing is registered, so both requests get 404. The second 404 decides the result and there
    // is no third request.
    EXPECT_EQ(message_of(missing.discover(Client::Codex)), not_found);
    EXPECT_EQ(missing.requests(), (std::vector<std::string>{versioned, "/v1/models"}));
    // Claude clients ask without the query and never retry.
    Station claude;
    EXPECT_EQ(message_of(claude.discover(Client::ClaudeVscode)), not_found);
    EXPECT_EQ(claude.requests(), std::vector<std::string>{"/v1/models"});
}

TEST(Discovery, ClaudeClientsAskForRouteCapabilities) {
    Station unverified;
    unverified.on("/v1/models", 200, R"({"data":[{"id":"m"}]})");
    auto without = unverified.discover(Client::Claude);
    ASSERT_TRUE(without.has_value()) << without.error();
    // A station without the capabilities address is still usable: discovery succeeds with no
    // verdicts, and the note tells the user that nothing was verified.
    EXPECT_EQ(capabilities::to_json(without->capabilities), Json::parse(R"({"models":{}})"));
    EXPECT_EQ(without->capabilities.note, std::string(capabilities::unverified_note));
    EXPECT_EQ(unverified.requests(),
              (std::vector<std::string>{"/v1/models", "/v1/brennic/connect"}));

    // Verdicts on models the catalog does not offer are checked, then dropped.
    Station verified;
    verified.on("/v1/models", 200, R"({"data":[{"id":"m"}]})");
    verified.on("/v1/brennic/connect", 200,
                R"({"object":"quorvale.connect_capabilities","schema_version":1,
                    "models":{"m":{"messages":{"status":"supported"}},"elsewhere":{}}})");
    auto with = verified.discover(Client::ClaudeDesktop);
    ASSERT_TRUE(with.has_value()) << with.error();
    EXPECT_FALSE(with->capabilities.note.has_value());
    // The document has verdicts for "m" and "elsewhere", but the catalog offers only "m", so one
    // is left.
    EXPECT_EQ(capabilities::to_json(with->capabilities)["models"].size(), 1u);
    EXPECT_EQ(with->capabilities.lookup("m").messages.status, capabilities::State::Supported);
    // Now the invalid status belongs to a model that the catalog does not offer. It still spoils
    // the whole document, since checking comes before dropping, and the result is the same as with
    // no document at all.
    verified.on("/v1/brennic/connect", 200,
                R"({"object":"quorvale.connect_capabilities","schema_version":1,
                    "models":{"m":{},"elsewhere":{"messages":{"status":"yes"}}}})");
    EXPECT_EQ(verified.discover(Client::Claude)->capabilities.note,
              std::string(capabilities::unverified_note));

    // Asked even when the catalog then turns out empty; an invalid document is no failure.
    Station empty;
    empty.on("/v1/models", 200, R"({"data":[]})");
    empty.on("/v1/brennic/connect", 200, "{not json");
    // The broken capabilities document does not change the message: the empty catalog is what gets
    // reported.
    EXPECT_EQ(message_of(empty.discover(Client::Claude)), empty_catalog);
    EXPECT_EQ(empty.requests(), (std::vector<std::string>{"/v1/models", "/v1/brennic/connect"}));
}

// A catalog of exactly `size` bytes: a valid document padded with white space.
std::string catalog_of_size(std::size_t size) {
    std::string body = R"({"data":[{"id":"m"}]})";
    // The size must be at least the 21 bytes of the document itself, because the subtraction is
    // unsigned and would wrap around below that. For 2,097,152 it appends 2,097,131 spaces, which
    // JSON allows after the value.
    body.append(size - body.size(), ' ');
    return body;
}

TEST(Discovery, ReadsAtMostTwoMebibytes) {
    Station station;
    // The query separates the two sizes on one station. Claude asks without it and gets exactly 2
    // MiB, which is accepted; Codex asks with it and gets one byte more, which is refused.
    station.on("/v1/models", 200, catalog_of_size(2'097'152));
    station.on("/v1/models?client_version=0.162.0", 200, catalog_of_size(2'097'153));
    EXPECT_TRUE(station.discover(Client::Claude).has_value());
    EXPECT_EQ(message_of(station.discover(Client::Codex)), "模型目录过大，配置尚未写入。");
}

// The station was reached: its oversized answer is not a connection failure.
TEST(Discovery, HeadersOverTheLimitSayTheStationAnsweredTooMuch) {
    Station station;
    station.on("/v1/models", [](const httplib::Request&, httplib::Response& response) {
        // The body is small and valid, so only the 1 MiB header can cause the refusal.
        response.set_header("X-Padding", std::string(1024 * 1024, 'x'));
        response.set_content(R"({"data":[{"id":"m"}]})", "application/json");
    });
    EXPECT_EQ(message_of(station.discover(Client::Claude)),
              "中转站返回的响应头过大，无法读取，配置尚未写入。");
}

TEST(Discovery, ATimeLimitBeforeTheAnswerIsATimeoutAndDuringTheBodyAReadFailure) {
    Station silent;
    silent.on("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
        // Holds the handler back, so not even the status reaches the client before its limit of
        // 1500 ms runs out.
        silent.gate().wait();
        response.status = 200;
    });
    EXPECT_EQ(message_of(silent.discover(Client::Claude, short_limit())),
              "连接超时，请检查网络和 API 地址。");

    Station halting;
    halting.on("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [&](std::size_t, httplib::DataSink& sink) {
                                                  // Writes the 9 bytes that open the list and then
                                                  // stops. The client already has the headers and part
                                                  // of the body when the limit strikes, so the failure
                                                  // counts as one of reading, not of connecting.
                                                  sink.write(R"({"data":[)", 9);
                                                  halting.gate().wait();
                                                  return false;
                                              });
    });
    EXPECT_EQ(message_of(halting.discover(Client::Claude, short_limit())),
              "读取模型目录失败，请重试。");
}

TEST(Discovery, UnreachableStations) {
    // Nothing listens on port 1.
    EXPECT_EQ(message_of(discover({Client::Claude, key, "http://127.0.0.1:1"})), unreachable);
    // A certificate that no public root vouches for.
    SelfSignedCertificate certificate;
    FakeServer secure(certificate);
    // The server would answer with a good catalog, so the failure can only come from the refused
    // certificate. It shares its message with a port where nothing listens.
    secure.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"data":[{"id":"m"}]})", "application/json");
    });
    secure.start();
    EXPECT_EQ(message_of(discover({Client::Claude, key, secure.url()})), unreachable);
}

TEST(Discovery, RefusesCatalogsThatAreNotOneJsonDocument) {
    // One level more than a document may have. The second deep text puts its nesting in "x", next
    // to a perfectly good "data" list, to show that depth counts in members discovery has no use
    // for.
    const std::size_t past = max_json_depth + 1;
    const std::string deep = std::string(past, '[') + std::string(past, ']');
    const std::string deep_with_sibling = R"({"x":)" + std::string(100000, '[') +
                                          std::string(100000, ']') + R"(,"data":[{"id":"m"}]})";
    // The bodies are, in turn: one that is cut off, one with a second document behind the first,
    // one with a byte that is not valid UTF-8, and the two that are too deep.
    for (const std::string& body :
         {std::string("{\"data\":[]"), std::string(R"({"data":[]} {})"),
          std::string("{\"data\":[{\"id\":\"m\xff\"}]}"), deep, deep_with_sibling}) {
        Station station;
        station.on("/v1/models", 200, body);
        // Only the first 20 characters are printed on failure, since two of the bodies are very
        // long.
        EXPECT_EQ(message_of(station.discover(Client::Codex)), invalid_json) << body.substr(0, 20);
    }
    // Nesting up to the bound in all is still read.
    const std::size_t inner = max_json_depth - 3;
    Station nested;
    nested.on(
        "/v1/models", 200,
        R"({"data":[{"id":"m","x":)" + std::string(inner, '[') + std::string(inner, ']') + "}]}");
    EXPECT_TRUE(nested.discover(Client::Codex).has_value());
}

// One object with about 190,000 members, just under the size cap: read in linear time.
TEST(Discovery, ReadsACatalogOfOneVeryWideObject) {
    std::string body = R"({"data":[{"id":"m"}])";
    // A step adds at most 11 bytes here, such as a comma, a quoted six-digit name, a colon and a
    // zero. Starting below 2,097,100, the text ends at 2,097,111 bytes at the latest with its
    // closing brace, which is under the 2,097,152 allowed.
    for (int i = 0; body.size() < 2'097'100; ++i) body += ",\"" + std::to_string(i) + "\":0";
    body += "}";
    Station station;
    station.on("/v1/models", 200, body);
    auto found = station.discover(Client::Codex);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->models, (std::vector<ModelChoice>{{"m", "m"}}));
    // Shows that the members beside "data" are kept in the raw catalog and not merely skipped.
    EXPECT_GT(found->raw_catalog.size(), 190'000u);
}

// 5,000 models with the members stations commonly send, about 24 values each,
// and route verdicts for every one of them.
std::pair<std::string, std::string> rich_station_documents() {
    // Returns the catalog first and the capabilities document second, both as text. The same ids
    // are used in both, so a verdict can be looked up for each model.
    Json models = Json::array();
    Json verdicts = Json::object();
    for (int i = 0; i < 5000; ++i) {
        const std::string id = "relay-model-" + std::to_string(i);
        models.push_back(Json::parse(R"({"object":"model","created":1712345678,"owned_by":"relay",
            "context_length":200000,
            "architecture":{"input_modalities":["text","image"],"output_modalities":["text"]},
            "pricing":{"prompt":"0.000003","completion":"0.000015"},
            "supported_parameters":["max_tokens","temperature","tools","reasoning"],
            "supported_endpoint_types":["openai","anthropic"]})"));
        models.back()["id"] = id;
        models.back()["display_name"] = "Relay Model " + std::to_string(i);
        verdicts[id] = Json::parse(R"({"messages":{"status":"supported","reason":"ok"},
                                       "claude_tool_search":{"status":"unknown","reason":"untested"}})");
    }
    // Reuses the valid document for its "object" and "schema_version" and replaces only the
    // verdicts.
    Json document = Json::parse(valid_capabilities);
    document["models"] = std::move(verdicts);
    return {Json{{"object", "list"}, {"data", std::move(models)}}.dump(), document.dump()};
}

// Just under the size cap, `head` followed by as many empty arrays as fit.
std::string padded_with_empty_arrays(std::string head) {
    while (head.size() < 2'097'000) head += ",[]";
    // The head must end inside an open list that already has an element, because each addition
    // starts with a comma and the end closes one list and one object. The result stays below 2
    // MiB, so the byte limit is not what refuses it.
    return head + "]}";
}

// As many models of 30 members as fit under the cap, about 8,400: more than 250,000
// values, but few strings and containers. The first is m.
std::string thirty_members_each() {
    std::string text = R"({"data":[)";
    for (int i = 0;; ++i) {
        std::string model = "{\"id\":\"" + (i ? "relay-model-" + std::to_string(i) : "m") + "\"";
        // Counts from 1, because "id" is the first of the thirty members.
        for (int k = 1; k < 30; ++k)
            model += ",\"f" + std::to_string(k) + "\":" + std::to_string(k % 10);
        model += "}";
        // The 3 bytes are the comma before the model and the closing "]}". Counting them here
        // keeps the finished text within 2,097,152 bytes.
        if (text.size() + model.size() + 3 > 2'097'152) break;
        text += (i ? "," : "") + model;
    }
    return text + "]}";
}

// A catalog is bounded by the memory its strings and containers take, not by how
// many values it holds: the widest catalogs are read, while 2 MiB of empty arrays
// (some 700,000, each as costly as a model's name) is too large.
TEST(Discovery, ReadsEveryCatalogWhoseStringsAndContainersFitTheBound) {
    Station wide;
    const std::string thirty = thirty_members_each();
    // Guards the fixture: a much smaller text would pass the test without showing anything about
    // the limit.
    ASSERT_GT(thirty.size(), 2'090'000u);
    wide.on("/v1/models", 200, thirty);
    wide.on("/v1/brennic/connect", 200, valid_capabilities);
    auto read = wide.discover(Client::Claude);
    ASSERT_TRUE(read.has_value()) << read.error();
    // The station sends some 8,400 models, of which the first 5000 are offered.
    EXPECT_EQ(read->models.size(), 5000u);
    // No model is taken past the 5000th element: the rest of the list is checked,
    // never kept.
    EXPECT_EQ(read->raw_catalog["data"].size(), 5000u);
    EXPECT_EQ(read->capabilities.lookup("m").messages.status, capabilities::State::Supported);

    Station crowded;
    // The empty arrays sit in the "data" list itself, behind a usable model. Having found that
    // model does not save a catalog that takes too much memory.
    crowded.on("/v1/models", 200, padded_with_empty_arrays(R"({"data":[{"id":"m"})"));
    auto refused = crowded.discover(Client::Codex);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(message_of(refused), "模型目录过大，配置尚未写入。");

    Station crowded_capabilities;
    crowded_capabilities.on("/v1/models", 200, R"({"data":[{"id":"m"}]})");
    std::string verdicts_first = valid_capabilities;
    // Swaps the final closing brace for a comma, so the object is open again. The text goes on
    // with a member "x" that holds a list of empty arrays, and the helper closes that list and the
    // object.
    verdicts_first.back() = ',';
    crowded_capabilities.on("/v1/brennic/connect", 200,
                            padded_with_empty_arrays(verdicts_first + R"("x":[[])"));
    // The capability document is checked as it is read, never built: no bound.
    auto verified = crowded_capabilities.discover(Client::Claude);
    ASSERT_TRUE(verified.has_value()) << verified.error();
    EXPECT_FALSE(verified->capabilities.note.has_value());
    EXPECT_EQ(verified->capabilities.lookup("m").messages.status, capabilities::State::Supported);

    const auto [catalog, verdicts] = rich_station_documents();
    // Members added to the fixture could push it over the byte limit; failing here tells that
    // apart from a fault in discovery.
    ASSERT_LE(catalog.size(), 2'097'152u);
    Station rich;
    rich.on("/v1/models", 200, catalog);
    rich.on("/v1/brennic/connect", 200, verdicts);
    auto found = rich.discover(Client::Claude);
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->models.size(), 5000u);
    // The last model shows that all 5000 were taken, with their display names and, below, their
    // verdicts.
    EXPECT_EQ(found->models.back(), (ModelChoice{"relay-model-4999", "Relay Model 4999"}));
    EXPECT_FALSE(found->capabilities.note.has_value());
    EXPECT_EQ(found->capabilities.lookup("relay-model-4999").messages.status,
              capabilities::State::Supported);
}

TEST(Discovery, ChecksTheKeyAndAddressBeforeAnyRequest) {
    Station station;
    // Both the key and the address are wrong, and the message is about the key, so the key is
    // checked first.
    EXPECT_EQ(message_of(discover({Client::Claude, "sk bad", "ftp://x"})),
              "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。");
    EXPECT_EQ(message_of(discover({Client::Claude, key, "http://example.com"})),
              "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。");
    EXPECT_TRUE(station.requests().empty());
}

TEST(Discovery, KeepsTheCheckedInputAndTheWholeCatalog) {
    Station station;
    // Only "a" and "b" are usable. The second "a" repeats the first once spaces are trimmed, id 7
    // hides the slug "c", the empty id is skipped, and "d" is no object. The warning counts just
    // the 7: empty ids and elements that are not objects are left out without one.
    const std::string catalog =
        R"({"object":"list","data":[{"id":" a ","display_name":"  Model A  "},{"id":"a"},{"slug":"b","name":"Model B"},
             {"id":7,"slug":"c"},{"id":""},"d"]})";
    station.on("/v1/models", 200, catalog);
    // The spaces and line break around the key and the "/v1/" after the address are all removed,
    // as the stored key and root show.
    auto found = discover({Client::Claude, "  " + std::string(key) + "\n", station.url() + "/v1/"});
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->client, Client::Claude);
    EXPECT_EQ(found->api_key, key);
    EXPECT_EQ(found->root, station.url());
    // Ids are trimmed but display names are not, so the spaces around "Model A" stay.
    EXPECT_EQ(found->models, (std::vector<ModelChoice>{{"a", "  Model A  "}, {"b", "Model B"}}));
    // The raw catalog keeps the elements that gave no model.
    EXPECT_EQ(found->raw_catalog, Json::parse(catalog));
    EXPECT_EQ(found->warnings, std::vector<std::string>{"已忽略 1 个不是字符串的模型 id。"});
}

// Ids that are numbers, even one no double holds, lists or null are left out and
// counted; the catalog itself is read, and a catalog of text ids warns of nothing.
TEST(Discovery, CountsTheModelIdsThatAreNotText) {
    Station station;
    // Five elements are counted: four with an "id" that is a number, null or a list, and one whose
    // "slug" is a number. The object without either member and the bare "x" are not counted, and
    // the repeated "m" is simply one model.
    station.on(
        "/v1/models", 200,
        R"({"data":[{"id":1e400},{"id":7,"slug":"s"},{"id":null},{"id":["m"]},{"slug":-1e-400},)"
        R"({"id":"m"},{"object":"model"},"x",{"id":"m"}]})");
    station.on("/v1/brennic/connect", 404);
    auto found = station.discover(Client::Codex);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->models, (std::vector<ModelChoice>{{"m", "m"}}));
    EXPECT_EQ(found->warnings, std::vector<std::string>{"已忽略 5 个不是字符串的模型 id。"});
    // The session takes over the discovery result, so it is not used after this. The warnings must
    // reach the response unchanged.
    const Json response = DiscoverySession::create(std::move(*found)).response();
    EXPECT_EQ(response["warnings"], Json::array({"已忽略 5 个不是字符串的模型 id。"}));

    Station plain;
    plain.on("/v1/models", 200, R"({"data":[{"id":"m"},{"id":"m"},{"id":""}]})");
    auto clean = plain.discover(Client::Codex);
    ASSERT_TRUE(clean.has_value()) << clean.error();
    EXPECT_TRUE(clean->warnings.empty());
    // Without warnings the response still has the member, as an empty list.
    EXPECT_EQ(DiscoverySession::create(std::move(*clean)).response()["warnings"], Json::array());
}

TEST(CatalogModels, ReadsUsableIdsInOrderOfFirstAppearance) {
    // The longest id accepted; the table also has one of 201 characters, which is skipped.
    const std::string id200(200, 'x');
    const std::vector<std::pair<Json, std::vector<std::string>>> cases = {
        {Json::parse(
             R"({"data":[{"id":" a "},{"id":"a"},{"slug":"b"},{"id":7,"slug":"c"},{"id":""},"d"]})"),
         {"a", "b"}},
        {Json::parse(R"({"models":[{"id":"m"}]})"), {"m"}},
        // A "data" that is not a list is not replaced by "models".
        {Json::parse(R"({"data":{},"models":[{"id":"m"}]})"), {}},
        {Json::parse(R"([{"id":"m"}])"), {}},
        {Json::parse(R"({"data":[{"id":null,"slug":"n"},{"id":["m"]},{"id":{"m":1}},{"id":true},
                                  {"id":"\u3000m\u00a0"},{"id":"M"},{"id":"tab\tid"},{"id":"c\u00801"},
                                  {"id":"   "},{"slug":1},[],null,5]})"),
         {"m", "M"}},
        {Json{{"data", Json::array({Json{{"id", id200 + "y"}}, Json{{"id", id200}}})}}, {id200}},
    };
    for (const auto& [catalog, ids] : cases) {
        // In the long row, "m" is found after a no-break and an ideographic space are trimmed, and
        // "M" is separate because case counts. Ids with a tab or another control character inside
        // are dropped, and so are blank ones. A null "id" hides the slug beside it just as a
        // number does.
        EXPECT_EQ(catalog_models(catalog), ids) << catalog.dump();
    }
}

TEST(CatalogModels, LooksAtTheFirstFiveThousandElementsOnly) {
    Json list = Json::array();
    // The elements have no id, yet they use up the 5000 places, so the usable one behind them is
    // not looked at.
    for (int i = 0; i < 5000; ++i) list.push_back(Json{{"object", "model"}});
    list.push_back(Json{{"id", "late"}});
    EXPECT_TRUE(catalog_models(Json{{"data", list}}).empty());
    // Index 4999 is the 5000th element, the last one that is read.
    list[4999] = Json{{"id", "last"}};
    EXPECT_EQ(catalog_models(Json{{"data", list}}), std::vector<std::string>{"last"});
}

TEST(Discovery, NamesComeFromTheFirstMatchingElement) {
    Station station;
    station.on("/v1/models", 200,
               Json{{"data", Json::array({
                                 Json{{"id", "m1"}, {"display_name", ""}, {"name", "ignored"}},
                                 Json{{"id", "m2"}, {"name", "Second"}},
                                 Json{{"id", "m3"}, {"display_name", std::string(201, 'n')}},
                                 Json{{"id", "m4"}, {"display_name", 4}},
                                 Json{{"id", "m5"}, {"display_name", "tab\there"}},
                                 Json{{"id", "m2"}, {"name", "later duplicate"}},
                                 Json{{"id", "m6"}, {"display_name", std::string(200, 'n')}},
                             })}}
                   .dump());
    auto found = station.discover(Client::Claude);
    ASSERT_TRUE(found.has_value()) << found.error();
    // The name falls back to the id when "display_name" is empty, longer than 200 characters, not
    // text, or contains a control character. For "m1" the empty "display_name" also keeps "name"
    // from being used. "m2" has its name from the first of two elements, and the 200 characters of
    // "m6" just fit.
    const std::vector<ModelChoice> expected = {{"m1", "m1"}, {"m2", "Second"},
                                               {"m3", "m3"}, {"m4", "m4"},
                                               {"m5", "m5"}, {"m6", std::string(200, 'n')}};
    EXPECT_EQ(found->models, expected);
}

TEST(DiscoveryInput, DecodesStrictly) {
    // The second argument is the prefix for member names in error messages, as in "input.client".
    auto input = DiscoveryInput::decode(
        Json::parse(R"({"client":"codex-desktop","apiKey":"k","baseUrl":"https://relay.example"})"),
        "input");
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_EQ(input->client, Client::CodexDesktop);
    EXPECT_EQ(input->api_key, "k");
    EXPECT_EQ(input->base_url, "https://relay.example");
    // With neither option given, the key counts as typed, it is not remembered, and client files
    // may be read.
    EXPECT_EQ(input->key_source, KeySource::Typed);
    EXPECT_FALSE(input->remember_key);
    EXPECT_TRUE(input->read_client_files);
    // An address of "u" passes, because decoding checks names and types only; discover checks the
    // key and address themselves.
    auto without_files = DiscoveryInput::decode(
        Json::parse(R"({"client":"codex","apiKey":"k","baseUrl":"u","readClientFiles":false})"),
        "input");
    ASSERT_TRUE(without_files.has_value()) << without_files.error();
    EXPECT_FALSE(without_files->read_client_files);
    // Each text is paired with the key source and whether the key is remembered. A saved key needs
    // no "apiKey", and "useSavedKey" set to false behaves as if it were absent.
    const std::vector<std::pair<std::string, std::pair<KeySource, bool>>> key_sources = {
        {R"({"client":"codex","apiKey":"k","rememberKey":true,"baseUrl":"u"})",
         {KeySource::Typed, true}},
        {R"({"client":"codex","useSavedKey":true,"baseUrl":"u"})", {KeySource::Saved, false}},
        {R"({"client":"codex","useSavedKey":false,"apiKey":"k","baseUrl":"u"})",
         {KeySource::Typed, false}},
    };
    for (const auto& [text, source] : key_sources) {
        auto decoded = DiscoveryInput::decode(Json::parse(text), "input");
        ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
        EXPECT_EQ(std::pair(decoded->key_source, decoded->remember_key), source) << text;
    }
    // Which members are allowed depends on "useSavedKey". When it is true, "apiKey" and
    // "rememberKey" are reported as unknown; when it is false, "apiKey" is required again. Client
    // names are case-sensitive, and neither "yes" nor 0 passes for a boolean.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"client":"Codex","apiKey":"k","baseUrl":"u"})",
         R"(参数 input.client 的值 "Codex" 无效)"},
        {R"({"client":"codex","baseUrl":"u"})", "缺少参数 input.apiKey"},
        {R"({"client":"codex","apiKey":"k","baseUrl":"u","extra":1})", "未知参数 input.extra"},
        {R"({"client":"codex","apiKey":1,"baseUrl":"u"})", "参数 input.apiKey 应为字符串"},
        {R"({"client":"codex","apiKey":"k","rememberKey":"yes","baseUrl":"u"})",
         "参数 input.rememberKey 应为布尔值"},
        {R"({"client":"codex","useSavedKey":true,"apiKey":"k","baseUrl":"u"})",
         "未知参数 input.apiKey"},
        {R"({"client":"codex","useSavedKey":true,"rememberKey":true,"baseUrl":"u"})",
         "未知参数 input.rememberKey"},
        {R"({"client":"codex","useSavedKey":false,"baseUrl":"u"})", "缺少参数 input.apiKey"},
        {R"({"client":"codex","apiKey":"k","baseUrl":"u","readClientFiles":0})",
         "参数 input.readClientFiles 应为布尔值"},
    };
    for (const auto& [text, message] : refused) {
        EXPECT_EQ(message_of(DiscoveryInput::decode(Json::parse(text), "input")), message) << text;
    }
}

}  // namespace
}  // namespace ferrolink::models
