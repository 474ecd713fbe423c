// What the end-to-end tests share: a station on 127.0.0.1 and the files of a home directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "fake_server.h"

namespace ferrolink::testing {

// A station listing GPT and Claude models, with route verdicts for the Claude ones.
class Station {
  public:
    using Observer = std::function<void(const httplib::Request&)>;

    /// `observe` sees every request on the server's thread before it is answered.
    explicit Station(Observer observe = {}) : m_observe(std::move(observe)) {
        // As real stations do: otherwise Nagle's algorithm holds the body back until the
        // client's delayed acknowledgement of the headers, 40 ms per request.
        m_server.server().set_tcp_nodelay(true);
        m_server.server().Get("/v1/models",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  if (m_observe) m_observe(request);
                                  response.set_content(R"({"object":"list","data":[
                {"id":"gpt-5.4","display_name":"GPT-5.4"},
                {"id":"gpt-5.4-mini"},
                {"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5"},
                {"id":"claude-haiku-4-5"},
                {"id":"claude-opus-4-1"}]})",
                                                       "application/json");
                              });
        m_server.server().Get("/v1/brennic/connect", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            if (m_observe) m_observe(request);
            response.set_content(
                R"({"object":"quorvale.connect_capabilities","schema_version":1,"models":{
                "claude-sonnet-4-5":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}},
                "claude-haiku-4-5":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}},
                "claude-opus-4-1":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}}}})",
                "application/json");
        });
        m_server.start();
    }
    std::string url() const { return m_server.url(); }

  private:
    Observer m_observe;
    FakeServer m_server;
};

using Tree = std::map<std::string, std::string>;

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every regular file below `root` by its relative path, leaving out the state directory.
inline Tree snapshot(const std::filesystem::path& root, bool with_state = false) {
    namespace fs = std::filesystem;
    Tree tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (!with_state && relative.starts_with(".ferrolink")) continue;
        if (entry.is_regular_file()) tree[relative] = read_bytes(entry.path());
    }
    return tree;
}

inline void write_tree(const std::filesystem::path& root, const Tree& tree) {
    for (const auto& [relative, bytes] : tree) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The two Codex entry points share one set of files and one backup.
inline std::string storage_name(const std::string& client) {
    return client == "codex-desktop" ? "codex" : client;
}

}  // namespace ferrolink::testing
