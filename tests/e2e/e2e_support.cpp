/*
 * Supplies the station that the tests' requests go to, and moves client files between disk and
 * in-memory trees so that whole directories can be compared byte by byte. A test writes a
 * fixture's `before` tree into its sandbox, lets the bridge import, and compares a fresh snapshot
 * with the `after` tree. Placeholders in the expected files are filled in on reading and put back
 * on recording, which keeps fixtures independent of the sandbox path and the station's address.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ferrolink::testing {

namespace fs = std::filesystem;

StationAnswers usual_answers() {
    // Some entries have no display_name, so a reader of this catalog has to manage with the bare
    // id.
    return {.catalog = R"({"object":"list","data":[
            {"id":"gpt-5.4","display_name":"GPT-5.4"},
            {"id":"gpt-5.4-mini"},
            {"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5"},
            {"id":"claude-haiku-4-5"},
            {"id":"claude-opus-4-1"}]})",
            .capabilities =
                R"({"object":"quorvale.connect_capabilities","schema_version":1,"models":{
            "claude-sonnet-4-5":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}},
            "claude-haiku-4-5":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}},
            "claude-opus-4-1":{"messages":{"status":"supported"},"claude_tool_search":{"status":"supported"}}}})"};
}

Station::Station(Observer observe, StationAnswers answers)
    : m_observe(std::move(observe)), m_answers(std::move(answers)) {
    // As real stations do: otherwise Nagle's algorithm holds the body back until the
    // client's delayed acknowledgement of the headers, 40 ms per request.
    m_server.server().set_tcp_nodelay(true);
    // The handlers capture `this` and read the members at each request, so the station must stay
    // where it was built. The routes are registered before start(), and since m_server is declared
    // last it is destroyed before the answers it serves.
    m_server.server().Get("/v1/models",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              // Calling an empty std::function throws, so the default of no
                              // observer has to be tested for.
                              if (m_observe) m_observe(request);
                              response.set_content(m_answers.catalog, "application/json");
                          });
    m_server.server().Get("/v1/brennic/connect",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              if (m_observe) m_observe(request);
                              response.set_content(m_answers.capabilities, "application/json");
                          });
    m_server.start();
}

// A file that cannot be opened gives an empty string, so callers that must tell the two apart
// check for existence first.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Tree snapshot(const fs::path& root, bool with_state) {
    Tree tree;
    // A missing root is an empty tree, so a fixture without a `before` directory means a client
    // that starts with no files.
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // The test looks at the start of the relative path: ".ferrolink/codex.backup.json" is left
        // out, ".codex/ferrolink-models.json" is kept.
        if (!with_state && relative.starts_with(".ferrolink")) continue;
        // Directories are not recorded, so two trees that differ in an empty directory compare
        // equal.
        if (entry.is_regular_file()) tree[relative] = read_bytes(entry.path());
    }
    return tree;
}

// Files that `tree` does not name stay as they are; clear the root first for an exact copy.
void write_tree(const fs::path& root, const Tree& tree) {
    for (const auto& [relative, bytes] : tree) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so replacing "x" by "xx" ends and does not
    // replace its own result. `from` must not be empty, since it would match at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string storage_name(const std::string& client) {
    return client == "codex-desktop" ? "codex" : client;
}

ClientFixture::ClientFixture(const std::string& client, fs::path home, std::string station)
    : dir(fs::path(FERROLINK_E2E_FIXTURES) / storage_name(client)),
      home(std::move(home)),
      station(std::move(station)) {}

Tree ClientFixture::before() const {
    return snapshot(dir / "before");
}

Tree ClientFixture::after() const {
    Tree expected = snapshot(dir / "after");
    for (auto& [relative, bytes] : expected) {
        bytes = replace_all(replace_all(bytes, "@HOME@", home.string()), "@STATION@", station);
    }
    return expected;
}

// The reverse of `after`: real paths and addresses become placeholders again. Files that still
// hold their original bytes are skipped, so the fixture lists just what the import created or
// changed.
void ClientFixture::record(const Tree& original) const {
    Tree written;
    for (const auto& [relative, bytes] : snapshot(home)) {
        auto before = original.find(relative);
        if (before != original.end() && before->second == bytes) continue;
        written[relative] =
            replace_all(replace_all(bytes, home.string(), "@HOME@"), station, "@STATION@");
    }
    // Clearing the directory first drops expected files that the import no longer writes.
    fs::remove_all(dir / "after");
    write_tree(dir / "after", written);
}

void expect_written_files_match(const ClientFixture& fixture, const Tree& original) {
    // Recording happens before the fixture is read, so a recording run compares the sandbox with
    // what it has just stored.
    if (std::getenv("FERROLINK_E2E_RECORD") != nullptr) fixture.record(original);
    const Tree expected = fixture.after();
    const Tree now = snapshot(fixture.home);
    for (const auto& [relative, bytes] : now) {
        auto wanted = expected.find(relative);
        // The fixture takes precedence: a file in both trees must hold the new bytes, one found in
        // `original` alone must be unchanged, and one found in neither is an unexpected write.
        if (wanted != expected.end()) {
            EXPECT_EQ(bytes, wanted->second) << relative;
        } else if (auto kept = original.find(relative); kept != original.end()) {
            EXPECT_EQ(bytes, kept->second) << relative << " was changed";
        } else {
            ADD_FAILURE() << relative << " was written but is not in the fixture";
        }
    }
    // The loop above visits files that exist, so an expected file that was never written shows up
    // here.
    for (const auto& [relative, bytes] : expected) EXPECT_TRUE(now.contains(relative)) << relative;
}

}  // namespace ferrolink::testing
