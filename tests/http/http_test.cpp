#include "http/http.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_server.h"

namespace ferrolink::http {
namespace {

using namespace std::chrono_literals;
using ferrolink::testing::FakeServer;
using ferrolink::testing::SelfSignedCertificate;

// Builds a new client on each call, so a test that has just set environment variables gets a
// client created after the change.
Client client_with(Options options = {}) {
    auto client = Client::create(options);
    EXPECT_TRUE(client.has_value());
    return std::move(*client);
}

// Long enough for a loaded machine to finish a request, short enough for a test to wait out.
Options short_limit() {
    // The stalled requests in these tests run into this limit, so each of them costs its test up
    // to a second and a half.
    return Options{.time_limit = 1500ms};
}

// The headers a request carried, without httplib's own bookkeeping entries.
std::multimap<std::string, std::string> sent_headers(const httplib::Request& request) {
    // A multimap keeps a header that was sent twice as two entries, so a duplicate fails the
    // comparison instead of being merged away.
    std::multimap<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers) {
        if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_"))
            headers.emplace(name, value);
    }
    return headers;
}

TEST(HttpClient, SendsAGetWithExactlyTheAcceptAndBearerHeaders) {
    FakeServer station;
    std::multimap<std::string, std::string> seen;
    std::string method;
    station.server().Get("/v1/models",
                         [&](const httplib::Request& request, httplib::Response& response) {
                             seen = sent_headers(request);
                             method = request.method;
                             response.set_content(R"({"data":[]})", "application/json");
                         });
    station.start();
    auto response = client_with().get(station.url() + "/v1/models", "sk-secret");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"data":[]})");
    EXPECT_EQ(method, "GET");
    const std::multimap<std::string, std::string> expected = {{"Accept", "application/json"},
                                                              {"Authorization", "Bearer sk-secret"},
                                                              {"Host", station.url().substr(7)}};
    EXPECT_EQ(seen, expected);
}

TEST(HttpClient, AnswersThatAreNotSuccessesEndAtTheirHeaders) {
    FakeServer station;
    bool redirect_followed = false;
    station.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/target", 301);
    });
    station.server().Get(
        "/target", [&](const httplib::Request&, httplib::Response&) { redirect_followed = true; });
    // A failure whose body never comes must not hold the caller until the time limit.
    station.server().Get("/stalled-error", [&](const httplib::Request&,
                                               httplib::Response& response) {
        response.status = 500;
        // The provider sends no byte: it waits on the gate and then returns false, which ends the
        // response. The client therefore gets the status and headers at once and nothing after
        // them.
        response.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink&) {
            station.gate().wait();
            return false;
        });
    });
    station.start();
    // The limit is twice the five-second bound checked below. A client that waited for the stalled
    // body would run on towards ten seconds and fail there, while a slow machine still has five
    // seconds to deliver the headers.
    Client client = client_with(Options{.time_limit = 10s});
    auto moved = client.get(station.url() + "/moved", "k");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->body, "");
    EXPECT_FALSE(redirect_followed);
    const auto before = std::chrono::steady_clock::now();
    auto stalled = client.get(station.url() + "/stalled-error", "k");
    ASSERT_TRUE(stalled.has_value());
    EXPECT_EQ(stalled->status, 500);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// Both requests end because of the same short limit; what differs is how far the answer had come.
// /silent has sent nothing by then, /half has sent its headers and the eight bytes of {"data":,
// and the client must report a different failure for each.
TEST(HttpClient, TellsATimeoutBeforeTheAnswerFromOneDuringTheBody) {
    FakeServer station;
    station.server().Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
        station.gate().wait();
        response.set_content("{}", "application/json");
    });
    station.server().Get("/half", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [&](std::size_t, httplib::DataSink& sink) {
                                                  sink.write("{\"data\":", 8);
                                                  station.gate().wait();
                                                  return false;
                                              });
    });
    station.start();
    Client client = client_with(short_limit());
    EXPECT_EQ(client.get(station.url() + "/silent", "k").error(), Failure::TimedOut);
    EXPECT_EQ(client.get(station.url() + "/half", "k").error(), Failure::BodyUnreadable);
}

// The flag is raised only once the station holds the request, before its answer or
// inside its body; the request's own time limit is far off, so only the flag ends it.
TEST(HttpClient, ARaisedCancelFlagEndsARequestNobodyAnswers) {
    FakeServer station;
    ferrolink::testing::Gate silent_reached;
    ferrolink::testing::Gate half_reached;
    // Counts only the requests that reach /silent. It is 1 after the first get of the first case
    // and must still be 1 at the end of both cases, because every later request to /silent is made
    // with the flag already up.
    std::atomic<int> requests = 0;
    station.server().Get("/silent", [&](const httplib::Request&, httplib::Response&) {
        ++requests;
        silent_reached.open();
        station.gate().wait();
    });
    station.server().Get("/half", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [&](std::size_t, httplib::DataSink& sink) {
                                                  sink.write("{\"data\":", 8);
                                                  half_reached.open();
                                                  station.gate().wait();
                                                  return false;
                                              });
    });
    station.start();
    const std::array<std::pair<const char*, ferrolink::testing::Gate*>, 2> cases = {
        {{"/silent", &silent_reached}, {"/half", &half_reached}}};
    for (const auto& [path, reached] : cases) {
        // The client is given the address of this flag, so the flag is declared first and is
        // destroyed after the client.
        std::atomic<bool> cancelled = false;
        Client client = client_with({.cancelled = &cancelled});
        // The thread waits for the handler's own signal, so the flag cannot go up before the
        // request has reached the station. The init-capture gives the thread its own copy of the
        // gate pointer.
        std::thread canceller([&, reached = reached] {
            reached->wait();
            cancelled = true;
        });
        EXPECT_EQ(client.get(station.url() + path, "k").error(), Failure::Cancelled) << path;
        // The thread writes to a flag that lives for one pass of the loop, so it has to finish
        // before the pass ends.
        canceller.join();
        // A client whose flag is up sends nothing more.
        const int sent = requests;
        EXPECT_EQ(client.get(station.url() + "/silent", "k").error(), Failure::Cancelled);
        EXPECT_EQ(requests, sent);
    }
}

TEST(HttpClient, CapsTheBodyBeforeAddingAChunk) {
    FakeServer station;
    // The number in the path is the size of the body, so the two requests below stand on either
    // side of the limit: 100,000 bytes are accepted in full and 100,001 are refused. The cap is
    // the largest size allowed, not the first one rejected.
    station.server().Get(R"(/bytes/(\d+))", [](const httplib::Request& request,
                                               httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/json");
    });
    station.start();
    Client client = client_with(Options{.max_body_bytes = 100'000});
    EXPECT_EQ(client.get(station.url() + "/bytes/100000", "k")->body.size(), 100'000u);
    EXPECT_EQ(client.get(station.url() + "/bytes/100001", "k").error(), Failure::BodyTooLarge);
}

// A station that answers with more header bytes than anyone needs was reached; its answer is
// what is wrong, whatever the status.
TEST(HttpClient, TellsHeadersOverTheLimitFromAnUnreachableStation) {
    FakeServer station;
    // The path gives the status, the number of padding headers and the length of each value:
    // /200/90/1000 answers 200 with ninety headers of 1,000 bytes.
    station.server().Get(
        R"(/(\d+)/(\d+)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            const int lines = std::stoi(request.matches[2]);
            for (int line = 0; line < lines; ++line) {
                response.set_header("X-Padding-" + std::to_string(line),
                                    std::string(std::stoul(request.matches[3]), 'x'));
            }
            response.set_content("{}", "application/json");
        });
    station.start();
    Client client = client_with();
    // About 90,000 bytes of padding pass. One header of 1,048,576 bytes is refused, and so are 200
    // headers of 1,000 bytes, although none of those is longer than the ones that passed. The 500
    // answer shows that the failure takes the place of the status, and the last request that the
    // same client still works after three refusals.
    EXPECT_EQ(client.get(station.url() + "/200/90/1000", "k")->body, "{}");
    EXPECT_EQ(client.get(station.url() + "/200/1/1048576", "k").error(), Failure::HeadersTooLarge);
    EXPECT_EQ(client.get(station.url() + "/200/200/1000", "k").error(), Failure::HeadersTooLarge);
    EXPECT_EQ(client.get(station.url() + "/500/1/1048576", "k").error(), Failure::HeadersTooLarge);
    EXPECT_EQ(client.get(station.url() + "/200/1/10", "k")->body, "{}");
}

TEST(HttpClient, RefusesAddressesItMustNotReach) {
    // A server on another loopback address: plain http must not reach it.
    FakeServer elsewhere("127.0.0.2");
    bool reached = false;
    elsewhere.server().Get("/v1/models",
                           [&](const httplib::Request&, httplib::Response&) { reached = true; });
    elsewhere.start();
    Client client = client_with();
    EXPECT_EQ(client.get(elsewhere.url() + "/v1/models", "k").error(), Failure::Unreachable);
    // Unreachable is also what a port without a listener gives, so the error alone would not show
    // that the request was held back. A server does listen here, and the flag proves that nothing
    // arrived.
    EXPECT_FALSE(reached);
    for (const char* url : {"ftp://127.0.0.1/v1/models", "file:///etc/passwd", "not a url"}) {
        EXPECT_EQ(client.get(url, "k").error(), Failure::Unreachable) << url;
    }
    // Nothing listens on port 1.
    EXPECT_EQ(client.get("http://127.0.0.1:1/v1/models", "k").error(), Failure::Unreachable);
}

// Plays a proxy: records what reached it and answers everything itself.
class RecordingProxy {
  public:
    // Returning Handled ends a request before routing, so the proxy needs no routes and records
    // each method and target alike. The handler holds `this`; the object stays in place because
    // the Gate inside FakeServer has a mutex and can be neither copied nor moved.
    RecordingProxy() {
        m_server.server().set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                m_seen.push_back(request.method + " " + request.target);
                response.set_content("{}", "application/json");
                return httplib::Server::HandlerResponse::Handled;
            });
        m_server.start();
    }
    std::string url() const { return m_server.url(); }
    const std::vector<std::string>& seen() const { return m_seen; }

  private:
    FakeServer m_server;
    std::vector<std::string> m_seen;
};

// Sets environment variables for one scope.
class ScopedEnvironment {
  public:
    // setenv copies the value, so a temporary such as proxy.url() may be passed, and its last
    // argument makes it replace a value that is already there.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> variables) {
        for (const auto& [name, value] : variables) {
            ::setenv(name, value.c_str(), 1);
            m_names.push_back(name);
        }
    }
    ~ScopedEnvironment() {
        for (const char* name : m_names) ::unsetenv(name);
    }

  private:
    // Holds the pointers and not copies of the names, so the names must outlive the object, as
    // string literals do.
    std::vector<const char*> m_names;
};

constexpr std::array proxy_variables = {"http_proxy", "HTTP_PROXY",  "all_proxy",
                                        "ALL_PROXY",  "https_proxy", "HTTPS_PROXY"};

// A proxy would see the key in the clear and could answer in the station's place.
TEST(HttpClient, ReachesAStationOnThisMachineWithoutAnyProxy) {
    FakeServer station;
    station.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{\"direct\":true}", "application/json");
    });
    station.start();
    const std::string port = station.url().substr(station.url().rfind(':'));
    for (const char* variable : proxy_variables) {
        // Host names are compared without regard to letter case, so the mixed-case spelling must
        // count as this machine too.
        for (const std::string host : {"127.0.0.1", "LocalHost"}) {
            // Each pass has its own proxy, so its log starts empty and an entry can only come from
            // the variable and host being tried.
            RecordingProxy proxy;
            ScopedEnvironment environment{{variable, proxy.url()}};
            const std::string url = "http://" + host + port + "/v1/models";
            EXPECT_EQ(client_with().get(url, "k")->body, "{\"direct\":true}") << variable << url;
            EXPECT_TRUE(proxy.seen().empty()) << variable << url;
        }
        // https is admitted for any host; the rest of 127.0.0.0/8 and ::1 are this machine too.
        for (const char* url : {"https://127.0.0.2:9/v1/models", "https://[::1]:9/v1/models",
                                "https://app.localhost:9/v1/models"}) {
            RecordingProxy proxy;
            ScopedEnvironment environment{{variable, proxy.url()}};
            // The request is expected to fail either way. The empty log is what shows that the
            // proxy was left out, since a client that used it would have left a CONNECT line
            // there.
            EXPECT_FALSE(client_with(short_limit()).get(url, "k").has_value()) << variable << url;
            EXPECT_TRUE(proxy.seen().empty()) << variable << url;
        }
    }
}

TEST(HttpClient, HonoursTheProxyVariablesForOtherHostsInEitherLetterCase) {
    const std::string url = "https://station.example:9/v1/models";
    for (const char* variable : {"all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        RecordingProxy proxy;
        ScopedEnvironment environment{{variable, proxy.url()}};
        (void)client_with(short_limit()).get(url, "k");
        // The proxy answers CONNECT but opens no tunnel, so the result of the request is thrown
        // away and the log is the evidence. It must hold exactly one entry, which names the host
        // and port and neither the path nor the key.
        EXPECT_EQ(proxy.seen(), std::vector<std::string>{"CONNECT station.example:9"}) << variable;
    }
    for (const char* variable : {"no_proxy", "NO_PROXY"}) {
        RecordingProxy proxy;
        // HTTPS_PROXY is set as well, and the loop above shows that it alone would send this
        // address through the proxy. An empty log is therefore due to the exception.
        ScopedEnvironment environment{{"HTTPS_PROXY", proxy.url()}, {variable, "station.example"}};
        (void)client_with(short_limit()).get(url, "k");
        EXPECT_TRUE(proxy.seen().empty()) << variable;
    }
}

// Runs a station over HTTPS with a certificate made for the test. The certificate is declared
// before the station, which needs it for its construction and is destroyed first.
class HttpsClient : public ::testing::Test {
  protected:
    void SetUp() override {
        m_station.server().Get("/v1/models",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.set_content("{}", "application/json");
                               });
        m_station.start();
    }

    SelfSignedCertificate m_certificate;
    FakeServer m_station{m_certificate};
};

TEST_F(HttpsClient, ChecksServersAgainstTheBuiltInRootsOnly) {
    const std::string url = m_station.url() + "/v1/models";
    // The certificate is signed by itself, so no built-in root vouches for it.
    EXPECT_EQ(client_with().get(url, "k").error(), Failure::Unreachable);

    // OpenSSL's own variables for the system store change nothing.
    const auto bundle =
        std::filesystem::temp_directory_path() / ("ferrolink-root-" + std::to_string(::getpid()));
    // The stream is a temporary and closes at the end of this statement, so the whole certificate
    // is on disk before the next client is created.
    std::ofstream(bundle) << m_certificate.pem();
    ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    ::setenv("SSL_CERT_DIR", bundle.parent_path().c_str(), 1);
    EXPECT_EQ(client_with().get(url, "k").error(), Failure::Unreachable);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    std::filesystem::remove(bundle);

    // The same server passes once its certificate is the trusted root.
    const std::string root = m_certificate.pem();
    // Only the trusted roots differ from the first request, so its failure came from the
    // certificate and not from the station or the route.
    auto trusted = client_with(Options{.trusted_roots = root}).get(url, "k");
    ASSERT_TRUE(trusted.has_value());
    EXPECT_EQ(trusted->status, 200);
}

TEST(HttpClient, BuiltInRootsHoldPublicCertificates) {
    const std::string_view roots = builtin_roots();
    EXPECT_TRUE(roots.starts_with("-----BEGIN CERTIFICATE-----"));
    // Guards against a bundle that is cut short: a first certificate alone would pass the check
    // above but comes nowhere near this size.
    EXPECT_GT(roots.size(), 100'000u);
}

}  // namespace
}  // namespace ferrolink::http
