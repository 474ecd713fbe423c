// What the command line's end-to-end tests share: a sandbox home, a station on
// 127.0.0.1 that counts wrong keys and keys seen in any process's arguments, and runs
// of the real program that check the key is never printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "e2e_support.h"
#include "ferrolink_process.h"

namespace ferrolink::testing {

inline constexpr const char* api_key = "sk-e2e-0c1d2e3f";
// What a diff shows of the key: a quarter of its 15 characters.
inline constexpr const char* shown_key = "s****3f";
// Another key for the runs that put one in their arguments, which other tests running
// at the same time must not mistake for a leak of theirs.
inline constexpr const char* key_in_argv = "sk-typed-into-argv-7a7a";
inline const std::filesystem::path fixtures = FERROLINK_E2E_FIXTURES;

// Every process's command line, looked at while the station answers, which is while
// the command line program is running and may have started others.
bool key_in_any_command_line();

struct ClientCase {
    std::string client;
    std::vector<std::string> models;
    std::vector<std::string> options = {};
};

inline void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.client;
}

class CliTest : public ::testing::Test {
  protected:
    explicit CliTest(StationAnswers answers = usual_answers())
        : m_station(
              [this](const httplib::Request& request) {
                  if (request.get_header_value("Authorization") != std::string("Bearer ") + api_key)
                      ++m_wrong_keys;
                  if (key_in_any_command_line()) ++m_keys_in_command_lines;
              },
              std::move(answers)),
          m_home(std::filesystem::temp_directory_path() /
                 ("ferrolink-cli-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_home);
        std::filesystem::create_directories(m_home);
    }
    ~CliTest() override {
        std::filesystem::remove_all(m_home);
        EXPECT_EQ(m_wrong_keys, 0);
        EXPECT_EQ(m_keys_in_command_lines, 0);
    }

    void load_fixture(const std::string& client) {
        write_tree(m_home, snapshot(fixtures / storage_name(client) / "before"));
    }

    std::vector<std::string> selection_args(const std::string& command, const ClientCase& c) const {
        std::vector<std::string> args{command,  "--home",    m_home.string(), "--client",
                                      c.client, "--station", m_station.url(), "--model"};
        args.insert(args.end(), c.models.begin(), c.models.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        return args;
    }

    // Runs the program and checks what holds for every run: the key is never printed.
    Finished run(const std::vector<std::string>& args,
                 const std::optional<std::string>& key = api_key, const std::string& input = "",
                 const Variables& variables = {}) {
        Finished finished = run_ferrolink(args, key, input, variables);
        EXPECT_EQ(finished.out.find(api_key), std::string::npos) << finished.out;
        EXPECT_EQ(finished.err.find(api_key), std::string::npos) << finished.err;
        return finished;
    }

    Json run_json(const std::vector<std::string>& args) {
        std::vector<std::string> with_json = args;
        with_json.push_back("--json");
        Finished finished = run(with_json);
        EXPECT_EQ(finished.status, 0) << finished.err;
        return Json::parse(finished.out);
    }

    Json client_status(const std::string& client) {
        const Json status = run_json({"status", "--home", m_home.string()});
        for (const auto& entry : status["status"]["clients"]) {
            if (entry["client"] == client) return entry;
        }
        ADD_FAILURE() << "no status for " << client;
        return Json();
    }

    std::string expected_text(const std::string& fixture_text) const {
        return replace_all(replace_all(fixture_text, "@HOME@", m_home.string()), "@STATION@",
                           m_station.url());
    }

    std::atomic<int> m_wrong_keys = 0;
    std::atomic<int> m_keys_in_command_lines = 0;
    Station m_station;
    std::filesystem::path m_home;
};

}  // namespace ferrolink::testing
