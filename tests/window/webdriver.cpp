/*
 * Starts a WebKitWebDriver process on a local port and drives a browser window through it with
 * JSON over HTTP. The server object must exist first, because a session takes its port from it.
 * Every session request goes through command, which adds the session's path, records a test
 * failure on an error and hands back the answer's value. Actions on an element first look it up by
 * XPath, so they wait for it to appear.
 */
#include "webdriver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace ferrolink::testing {

namespace {

// The W3C standard's fixed key, under which an answer carries an element's reference.
constexpr const char* element_key = "element-6066-11e4-a52e-4f735466cecf";

// The port is left at 0 for bind, which makes the kernel pick an unused one; getsockname then
// writes the choice back into address.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off afterwards. "TWE="
// gives a buffer of 3 and a length of 3; one '=' is subtracted, leaving the 2 bytes "Ma".
// Malformed text gives an empty string.
std::string base64_decode(const std::string& text) {
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace

// Members are initialised in the order the class declares them: the driver comes last because it
// needs the port and the open log. The path is read from m_log, since log has been moved from.
WebDriverServer::WebDriverServer(std::filesystem::path log)
    : m_log(std::move(log)),
      m_port(free_port()),
      m_log_fd(::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
      m_driver(Command({program_on_path("WebKitWebDriver"), "--port=" + std::to_string(m_port)},
                       Variables{}),
               {.out = m_log_fd, .err = m_log_fd}) {
    // The driver is ready once it answers its status.
    httplib::Client http("127.0.0.1", m_port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Any HTTP answer ends the wait, whatever its status; only a failed connection or exchange is
    // tried again.
    while (!http.Get("/status")) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("WebKitWebDriver did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WebDriverServer::~WebDriverServer() {
    m_driver.stop();
    if (m_log_fd >= 0) ::close(m_log_fd);
}

// m_id is still empty during the first command, so that request goes to plain /session; later ones
// are prefixed with the id stored here.
Session::Session(const WebDriverServer& server, const std::filesystem::path& binary,
                 const std::vector<std::string>& args)
    : m_http("127.0.0.1", server.port()) {
    // In seconds, and longer than the 15 s and 30 s set below, so the driver reports its own
    // timeout before this client gives up.
    m_http.set_read_timeout(60);
    const Json options = {{"binary", binary.string()}, {"args", args}};
    Json created =
        command("POST", "/session",
                {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", options}}}}}});
    m_id = created.value("sessionId", "");
    if (m_id.empty()) throw std::runtime_error("no WebDriver session: " + created.dump());
    command("POST", "/timeouts", {{"implicit", 15000}, {"script", 30000}});
}

// The empty path leaves just /session/ and the id, the address that ends a session.
Session::~Session() {
    if (!m_id.empty()) command("DELETE", "");
}

// Failures are recorded without stopping the test, and null is returned, so callers check the type
// of what they get.
Json Session::command(const std::string& method, const std::string& path, const Json& body) {
    const std::string url = (m_id.empty() ? "" : "/session/" + m_id) + path;
    httplib::Result answer = method == "GET" ? m_http.Get(url)
                             : method == "DELETE"
                                 ? m_http.Delete(url)
                                 : m_http.Post(url, body.dump(), "application/json");
    if (!answer) {
        ADD_FAILURE() << method << ' ' << url << ": no answer";
        return nullptr;
    }
    // With exceptions off, a body that is not JSON becomes a discarded value, which is no object
    // and ends as null below.
    Json reply = Json::parse(answer->body, nullptr, false);
    if (answer->status != 200) {
        ADD_FAILURE() << method << ' ' << url << ' ' << body.dump() << " -> " << answer->status
                      << ' ' << answer->body;
        return nullptr;
    }
    return reply.is_object() ? reply["value"] : Json();
}

// The driver does the waiting. On a miss the result is an empty id, after command has already
// recorded the error.
std::string Session::find(const std::string& xpath) {
    Json found = command("POST", "/element", {{"using", "xpath"}, {"value", xpath}});
    if (found.is_object()) return found.value(element_key, "");
    // What the page shows instead, to tell a slow step from one that failed.
    const Json shown =
        command("POST", "/execute/sync",
                {{"script", "return document.body.innerText"}, {"args", Json::array()}});
    ADD_FAILURE() << "the page shows instead:\n"
                  << (shown.is_string() ? shown.get<std::string>() : shown.dump());
    return "";
}

// Answers for this moment, without waiting. It asks for /elements, where no match is an empty list
// and not an error, so absence does not fail the test. The wait put back must equal the
// constructor's.
bool Session::exists(const std::string& xpath) {
    command("POST", "/timeouts", {{"implicit", 0}});
    Json found = command("POST", "/elements", {{"using", "xpath"}, {"value", xpath}});
    command("POST", "/timeouts", {{"implicit", 15000}});
    return found.is_array() && !found.empty();
}

void Session::click(const std::string& xpath) {
    command("POST", "/element/" + find(xpath) + "/click");
}

void Session::type(const std::string& xpath, const std::string& text) {
    command("POST", "/element/" + find(xpath) + "/value", {{"text", text}});
}

std::string Session::text(const std::string& xpath) {
    Json value = command("GET", "/element/" + find(xpath) + "/text");
    return value.is_string() ? value.get<std::string>() : "";
}

Json Session::execute_async(const std::string& script, const Json& args) {
    return command("POST", "/execute/async", {{"script", script}, {"args", args}});
}

Json Session::execute(const std::string& script, const Json& args) {
    return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

// All strokes travel in one request, each key released before the next goes down: two keys make
// four strokes.
void Session::press(const std::vector<std::string>& keys) {
    Json strokes = Json::array();
    for (const auto& key : keys) {
        strokes.push_back({{"type", "keyDown"}, {"value", key}});
        strokes.push_back({{"type", "keyUp"}, {"value", key}});
    }
    command(
        "POST", "/actions",
        {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", strokes}}})}});
}

void Session::press_each(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < text.size();) {
        // One UTF-8 sequence per key.
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length: "表" is E8 A1 A8, and 0xE8 lies below 0xF0, so 3 bytes
        // form one key. This expects valid UTF-8.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    press(characters);
}

void Session::navigate(const std::string& url) {
    command("POST", "/url", {{"url", url}});
}

// The callback of the second frame runs only after the first has been drawn. With no arguments
// passed, arguments[0] is the callback.
void Session::screenshot(const std::filesystem::path& png) {
    // The screenshot is the last frame presented: let the page draw what it shows now.
    execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));");
    Json encoded = command("GET", "/screenshot");
    std::filesystem::create_directories(png.parent_path());
    // The temporary stream closes at the end of this statement, so the file is written out on
    // return; without an image it is empty.
    std::ofstream(png, std::ios::binary)
        << base64_decode(encoded.is_string() ? encoded.get<std::string>() : "");
}

}  // namespace ferrolink::testing
