// A small W3C WebDriver client for WebKitWebDriver, enough to click through the
// window as a user does: find by XPath, click, type, read, run a script, screenshot.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "ferrolink_process.h"

namespace ferrolink::testing {

/// The WebDriver names of the keys a keyboard user presses besides characters.
namespace keys {
inline const std::string tab = "\uE004";
inline const std::string enter = "\uE007";
inline const std::string escape = "\uE00C";
inline const std::string space = " ";
}  // namespace keys

/// WebKitWebDriver on a free port of 127.0.0.1, for as long as the object lives.
/// What it and the programs it starts write to stderr is kept in `log`.
class WebDriverServer {
  public:
    explicit WebDriverServer(std::filesystem::path log);
    ~WebDriverServer();
    WebDriverServer(const WebDriverServer&) = delete;
    WebDriverServer& operator=(const WebDriverServer&) = delete;

    int port() const { return m_port; }
    const std::filesystem::path& log() const { return m_log; }

  private:
    std::filesystem::path m_log;
    int m_port = 0;
    int m_log_fd = -1;
    Child m_driver;
};

/// One session: one run of `binary args…`, whose window the session drives.
class Session {
  public:
    Session(const WebDriverServer& server, const std::filesystem::path& binary,
            const std::vector<std::string>& args);
    /// Ends the session, which closes the window and ends the program.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The `value` of the answer; a WebDriver error fails the current test.
    Json command(const std::string& method, const std::string& path,
                 const Json& body = Json::object());

    /// The first element matching `xpath`, waiting for it up to the implicit timeout.
    std::string find(const std::string& xpath);
    bool exists(const std::string& xpath);
    void click(const std::string& xpath);
    void type(const std::string& xpath, const std::string& text);
    std::string text(const std::string& xpath);
    /// Runs `script` as the body of an async function; its last argument is the callback.
    Json execute_async(const std::string& script, const Json& args = Json::array());
    Json execute(const std::string& script, const Json& args = Json::array());
    /// Presses and releases each key in turn on whatever has the focus, as a keyboard does:
    /// one character, or one of the named keys below.
    void press(const std::vector<std::string>& keys);
    /// Types `text` one key at a time.
    void press_each(const std::string& text);
    void navigate(const std::string& url);
    void screenshot(const std::filesystem::path& png);

  private:
    httplib::Client m_http;
    std::string m_id;
};

}  // namespace ferrolink::testing
