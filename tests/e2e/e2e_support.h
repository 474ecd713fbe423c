// What the end-to-end tests share: the station on 127.0.0.1 and the client files
// before and after an import, as trees of relative path -> bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fake_server.h"

namespace ferrolink::testing {

inline constexpr const char* e2e_api_key = "sk-e2e-0c1d2e3f";

/// What the station answers: its model catalog and its route-capability document.
struct StationAnswers {
    std::string catalog;
    std::string capabilities;
};

/// GPT and Claude models, with route verdicts for the Claude ones.
StationAnswers usual_answers();

/// A station on 127.0.0.1.
class Station {
  public:
    using Observer = std::function<void(const httplib::Request&)>;

    /// `observe` sees every request on the server's thread before it is answered.
    explicit Station(Observer observe = {}, StationAnswers answers = usual_answers());
    std::string url() const { return m_server.url(); }

  private:
    Observer m_observe;
    StationAnswers m_answers;
    FakeServer m_server;
};

using Tree = std::map<std::string, std::string>;

std::string read_bytes(const std::filesystem::path& path);
/// Every regular file below `root` by its relative path, leaving out the state directory.
Tree snapshot(const std::filesystem::path& root, bool with_state = false);
void write_tree(const std::filesystem::path& root, const Tree& tree);
std::string replace_all(std::string text, const std::string& from, const std::string& to);
/// The two Codex entry points share one set of files and one backup.
std::string storage_name(const std::string& client);

/// The files of tests/e2e/fixtures/<storage name>/{before,after}. The expected files
/// name the sandbox and the station by the placeholders @HOME@ and @STATION@.
struct ClientFixture {
    ClientFixture(const std::string& client, std::filesystem::path home, std::string station);

    Tree before() const;
    /// The bytes each file the import writes must hold, placeholders filled in.
    Tree after() const;
    /// With FERROLINK_E2E_RECORD set, the files the import wrote become the expected
    /// fixture, for a person to review before it is committed.
    void record(const Tree& original) const;

    std::filesystem::path dir;
    std::filesystem::path home;
    std::string station;
};

/// The sandbox after an import: every file the fixture expects holds exactly its
/// bytes, and every other file keeps the bytes it had in `original`.
void expect_written_files_match(const ClientFixture& fixture, const Tree& original);

}  // namespace ferrolink::testing
