// The playbook the README offers for setting a station up on many machines, run as a
// team would run it, over three homes on this machine: the first run changes each of
// them, the second finds everything in place and touches no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "e2e_support.h"
#include "ferrolink_process.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* api_key = "sk-ansible-5e6f7a8b";

std::optional<std::string> program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "" : path;
    while (!rest.empty()) {
        const auto end = std::min(rest.find(':'), rest.size());
        const fs::path candidate = fs::path(rest.substr(0, end)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

// Contents and modification times: a file written again with the same bytes is touched.
using Stamps = std::map<std::string, std::pair<std::string, std::int64_t>>;

Stamps stamps(const fs::path& root) {
    Stamps all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        struct stat info {};
        EXPECT_EQ(::stat(entry.path().c_str(), &info), 0);
        all[entry.path().lexically_relative(root).string()] = {
            read_bytes(entry.path()), info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
    return all;
}

// "ws1 : ok=1 changed=1 ..." for each host of the play recap.
std::map<std::string, std::string> recap(const std::string& out) {
    static const std::regex line(
        R"((ws\d)\s+: ok=(\d+)\s+changed=(\d+)\s+unreachable=0\s+failed=0)");
    std::map<std::string, std::string> hosts;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        hosts[(*it)[1]] = "ok=" + (*it)[2].str() + " changed=" + (*it)[3].str();
    return hosts;
}

TEST(AnsiblePlaybook, ChangesEachMachineOnceAndThenFindsEverythingInPlace) {
    const auto ansible = program_on_path("ansible-playbook");
    if (!ansible)
        GTEST_SKIP() << "ansible-playbook is not installed (apt-get install ansible-core)";
    Station station;
    ScratchDirectory scratch;
    const fs::path root = scratch.path("machines");
    std::string inventory = "[workstations]\n";
    for (const char* host : {"ws1", "ws2", "ws3"}) {
        fs::create_directories(root / host);
        inventory += std::string(host) +
                     " ansible_connection=local ferrolink_home=" + (root / host).string() + "\n";
    }
    inventory += "\n[workstations:vars]\nansible_python_interpreter=/usr/bin/python3\n";
    std::ofstream(scratch.path("inventory.ini")) << inventory;
    fs::create_directories(scratch.path("ansible"));
    std::ofstream(scratch.path("ansible.cfg")) << "[defaults]\n";
    // Ansible's own files stay in the scratch directory, and it wants a UTF-8 locale.
    const Variables variables = {{"FERROLINK_API_KEY", api_key},
                                 {"LC_ALL", "C.UTF-8"},
                                 {"HOME", scratch.path("ansible")},
                                 {"ANSIBLE_CONFIG", scratch.path("ansible.cfg")},
                                 {"ANSIBLE_LOCAL_TEMP", scratch.path("ansible/local")},
                                 {"ANSIBLE_REMOTE_TEMP", scratch.path("ansible/remote")},
                                 {"ANSIBLE_NOCOLOR", "1"}};
    const std::vector<std::string> run = {*ansible,
                                          "-i",
                                          scratch.path("inventory.ini"),
                                          FERROLINK_PLAYBOOK,
                                          "-e",
                                          "ferrolink_program=" + ferrolink_binary(),
                                          "-e",
                                          "ferrolink_station=" + station.url()};

    const Finished first = run_program(run, "", variables);
    std::cout << first.out;
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::map<std::string, std::string> changed = {
        {"ws1", "ok=1 changed=1"}, {"ws2", "ok=1 changed=1"}, {"ws3", "ok=1 changed=1"}};
    EXPECT_EQ(recap(first.out), changed) << first.out;
    for (const char* host : {"ws1", "ws2", "ws3"}) {
        EXPECT_NE(read_bytes(root / host / ".claude/settings.json").find(station.url()),
                  std::string::npos);
        EXPECT_NE(read_bytes(root / host / ".codex/config.toml").find(station.url()),
                  std::string::npos);
    }

    const Stamps before = stamps(root);
    const Finished second = run_program(run, "", variables);
    std::cout << second.out;
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const std::map<std::string, std::string> in_place = {
        {"ws1", "ok=1 changed=0"}, {"ws2", "ok=1 changed=0"}, {"ws3", "ok=1 changed=0"}};
    EXPECT_EQ(recap(second.out), in_place) << second.out;
    EXPECT_EQ(stamps(root), before);
    for (const Finished* finished : {&first, &second}) {
        EXPECT_EQ(finished->out.find(api_key), std::string::npos);
        EXPECT_EQ(finished->err.find(api_key), std::string::npos);
    }
}

// The README shows the playbook this test runs, word for word.
TEST(AnsiblePlaybook, IsTheOneTheReadmeShows) {
    EXPECT_NE(read_bytes(FERROLINK_README).find(read_bytes(FERROLINK_PLAYBOOK)), std::string::npos);
}

}  // namespace
}  // namespace ferrolink::testing
