// Parses a million realistic relay-station addresses with url::parse and writes
// each one out again, then has Node's built-in URL class do the same with the
// same list (parse_addresses.mjs), and prints both rates side by side. The total
// length of the hrefs is printed too: equal totals show that both agree.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "url/url.h"

extern char** environ;

namespace {

namespace url = ferrolink::url;

constexpr std::size_t address_count = 1'000'000;

class AddressMaker {
  public:
    std::string make() {
        int kind = number(0, 99);
        if (kind < 5) return local_address();
        std::string address = pick({"https://", "https://", "https://", "HTTPS://", "https://"});
        if (kind < 10) {
            address += ipv4();
        } else if (kind < 13) {
            address += ipv6();
        } else if (kind < 16) {
            address +=
                pick({"中转站.cn", "relé.example", "bücher-api.de", "api.例子.com", "ключ.рф"});
        } else {
            address += domain(kind < 20);
        }
        if (number(0, 9) == 0) address += pick({":443", ":8443", ":3000", ":8080"});
        return address + path();
    }

  private:
    int number(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    std::string pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + number(0, static_cast<int>(choices.size()) - 1));
    }
    std::string word(int low, int high) {
        std::string text;
        for (int i = number(low, high); i > 0; --i)
            text.push_back(static_cast<char>('a' + number(0, 25)));
        return text;
    }
    std::string domain(bool upper_case) {
        std::string host = pick({"api.", "relay.", "gw.", "", "open.", "proxy-"}) + word(4, 12) +
                           (number(0, 3) == 0 ? std::to_string(number(1, 99)) : "") +
                           pick({".com", ".net", ".io", ".ai", ".cn", ".dev", ".top", ".xyz"});
        if (upper_case) {
            for (char& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return host;
    }
    std::string ipv4() {
        return std::to_string(number(1, 223)) + "." + std::to_string(number(0, 255)) + "." +
               std::to_string(number(0, 255)) + "." + std::to_string(number(1, 254));
    }
    std::string ipv6() {
        char text[64];
        std::snprintf(text, sizeof text, "[2001:db8:%x::%x]", number(0, 0xffff), number(1, 0xffff));
        return text;
    }
    std::string local_address() {
        return "http://" + pick({"localhost", "127.0.0.1", "[::1]", "LocalHost"}) + ":" +
               std::to_string(number(1024, 65535)) + pick({"", "/v1", "/"});
    }
    std::string path() {
        switch (number(0, 7)) {
            case 0:
                return "";
            case 1:
                return "/";
            case 2:
            case 3:
                return "/v1";
            case 4:
                return "/v1/";
            case 5:
                return "/api/v1";
            case 6:
                return "/openai/v1/";
            default: {
                std::string segments = "/";
                segments += word(3, 8);
                segments += '/';
                segments += word(2, 6);
                return segments + "/v1";
            }
        }
    }

    std::mt19937 m_random{20240601};
};

struct Figures {
    double cpu_rate = 0;
    double wall_rate = 0;
    std::size_t href_bytes = 0;
    std::size_t failures = 0;
};

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best of ten rounds, timed by processor time (steady on a busy machine) and by
// the clock on the wall.
Figures parse_all(const std::vector<std::string>& addresses) {
    Figures figures;
    double best_cpu = 1e9, best_wall = 1e9;
    for (int round = 0; round < 10; ++round) {
        std::size_t bytes = 0, failures = 0;
        double cpu_start = cpu_seconds(), wall_start = wall_seconds();
        for (const std::string& address : addresses) {
            auto parsed = url::parse(address);
            if (parsed) {
                bytes += url::serialize(*parsed).size();
            } else {
                ++failures;
            }
        }
        best_cpu = std::min(best_cpu, cpu_seconds() - cpu_start);
        best_wall = std::min(best_wall, wall_seconds() - wall_start);
        figures.href_bytes = bytes;
        figures.failures = failures;
    }
    figures.cpu_rate = static_cast<double>(addresses.size()) / best_cpu;
    figures.wall_rate = static_cast<double>(addresses.size()) / best_wall;
    return figures;
}

// Runs node on the script without a shell and answers what it printed.
std::optional<std::string> run_node(const std::filesystem::path& list) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::string script = FERROLINK_URL_NODE_SCRIPT, file = list.string();
    char* arguments[] = {const_cast<char*>("node"), script.data(), file.data(), nullptr};
    pid_t child = 0;
    int spawned = posix_spawnp(&child, "node", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

void print_figures(std::string_view who, const Figures& figures) {
    std::printf("%-22s %14.0f %14.0f %14zu\n", std::string(who).c_str(), figures.cpu_rate,
                figures.wall_rate, figures.href_bytes);
}

}  // namespace

int main() {
    AddressMaker maker;
    std::vector<std::string> addresses;
    addresses.reserve(address_count);
    for (std::size_t i = 0; i < address_count; ++i) addresses.push_back(maker.make());

    auto list = std::filesystem::temp_directory_path() /
                ("ferrolink-url-bench-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& address : addresses) out << address << '\n';
    }

    Figures ours = parse_all(addresses);
    std::printf("%zu station addresses, best of 10 rounds of parse + href, addresses per second\n",
                addresses.size());
    std::printf("%-22s %14s %14s %14s\n", "", "processor time", "wall time", "href bytes");
    print_figures("ferrolink url::parse", ours);

    auto node_output = run_node(list);
    std::filesystem::remove(list);
    if (!node_output) {
        std::printf("node URL: not run (node missing or failed)\n");
        return 1;
    }
    ferrolink::Json node = ferrolink::Json::parse(*node_output, nullptr, false);
    if (node.is_discarded() || !node.contains("cpuRate")) {
        std::printf("node URL: unreadable output: %s\n", node_output->c_str());
        return 1;
    }
    Figures theirs{node["cpuRate"].get<double>(), node["wallRate"].get<double>(),
                   node["hrefBytes"].get<std::size_t>(), 0};
    print_figures("node URL", theirs);
    std::printf("ferrolink / node: %.2fx by processor time, %.2fx by wall time\n",
                ours.cpu_rate / theirs.cpu_rate, ours.wall_rate / theirs.wall_rate);
    if (ours.failures) std::printf("%zu addresses refused by ferrolink\n", ours.failures);
    return ours.failures == 0 && ours.href_bytes == theirs.href_bytes ? 0 : 1;
}
