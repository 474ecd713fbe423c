// Parses a million realistic relay-station addresses with url::parse and writes
// each one out again, and has Node's built-in URL class do the same with the
// same list (parse_addresses.mjs); prints both rates side by side. The rounds of
// the two alternate, so that both meet the same load on a shared machine. The
// total length of the hrefs is printed too: equal totals show that both agree.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "url/url.h"

// Handed to posix_spawnp, so that node runs with this process's environment.
extern char** environ;

namespace {

namespace url = ferrolink::url;

constexpr std::size_t address_count = 1'000'000;
constexpr int round_count = 10;

// Addresses as users paste them: 5% on this machine over http, 5% IPv4, 3% IPv6,
// 3% international domain names, the rest ASCII domain names (some in capitals);
// one in ten with an explicit port, paths from none to three segments.
class AddressMaker {
  public:
    // One roll from 0 to 99 picks the kind of host, and the bounds are cumulative: 5 to 9 is IPv4,
    // 10 to 12 IPv6, 13 to 15 international. Of the remaining 84, rolls 16 to 19 give a domain in
    // capitals. A local address returns at once, since it brings its own port and path.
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
        // :443 is the default port of https, which the URL standard leaves out of the href, so
        // this choice also exercises that rule.
        if (number(0, 9) == 0) address += pick({":443", ":8443", ":3000", ":8080"});
        return address + path();
    }

  private:
    // Both ends are included, hence the size minus one in pick.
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
            // toupper is undefined for negative values, so the char goes through unsigned char
            // first.
            for (char& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return host;
    }
    std::string ipv4() {
        return std::to_string(number(1, 223)) + "." + std::to_string(number(0, 255)) + "." +
               std::to_string(number(0, 255)) + "." + std::to_string(number(1, 254));
    }
    // Draws of 0x1f and 0xa give [2001:db8:1f::a]. The longest result has 21 characters, well
    // within the buffer.
    std::string ipv6() {
        char text[64];
        std::snprintf(text, sizeof text, "[2001:db8:%x::%x]", number(0, 0xffff), number(1, 0xffff));
        return text;
    }
    std::string local_address() {
        return "http://" + pick({"localhost", "127.0.0.1", "[::1]", "LocalHost"}) + ":" +
               std::to_string(number(1024, 65535)) + pick({"", "/v1", "/"});
    }
    // Eight equal draws, two of which give /v1, so that path comes up a quarter of the time. The
    // last one builds two random segments, such as /relay/abc/v1.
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

    // The fixed seed makes repeated runs of one build parse the same list, so their rates can be
    // compared.
    std::mt19937 m_random{20240601};
};

// One pass over the whole list.
struct Round {
    double cpu_seconds = 0;
    double wall_seconds = 0;
    std::size_t href_bytes = 0;
};

// Keeps the smallest processor time and the smallest wall time separately, so the two may come
// from different rounds. The start values are large enough for the first round to replace them.
// The byte total is simply the latest, as each round covers the same list.
struct Best {
    double cpu_seconds = 1e9;
    double wall_seconds = 1e9;
    std::size_t href_bytes = 0;

    void add(const Round& round) {
        cpu_seconds = std::min(cpu_seconds, round.cpu_seconds);
        wall_seconds = std::min(wall_seconds, round.wall_seconds);
        href_bytes = round.href_bytes;
    }
};

// Counts the time of this process only; the node process has its own clock and reports its own
// figure.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The refused count starts again at zero in each pass, so after ten rounds it holds the last
// pass's count and not a sum. Adding up the href sizes also uses each result, so the work cannot
// be optimised away.
Round our_round(const std::vector<std::string>& addresses, std::size_t& refused) {
    Round round;
    refused = 0;
    double cpu_start = cpu_seconds(), wall_start = wall_seconds();
    for (const std::string& address : addresses) {
        auto parsed = url::parse(address);
        if (parsed) {
            round.href_bytes += url::serialize(*parsed).size();
        } else {
            ++refused;
        }
    }
    round.cpu_seconds = cpu_seconds() - cpu_start;
    round.wall_seconds = wall_seconds() - wall_start;
    return round;
}

// The node process, started without a shell, that runs a round on request.
class NodePeer {
  public:
    explicit NodePeer(const std::filesystem::path& list) {
        int to_node[2], from_node[2];
        // Returning early leaves the streams null and the child 0, which round() answers with
        // nullopt.
        if (pipe(to_node) != 0) return;
        if (pipe(from_node) != 0) {
            close(to_node[0]);
            close(to_node[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_node[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_node[1], STDOUT_FILENO);
        // The child must not keep the parent's ends. If it held the writing end of its own input,
        // it would never see that input end, and the destructor would wait forever.
        posix_spawn_file_actions_addclose(&actions, to_node[1]);
        posix_spawn_file_actions_addclose(&actions, from_node[0]);
        std::string script = FERROLINK_URL_NODE_SCRIPT, file = list.string();
        char* arguments[] = {const_cast<char*>("node"), script.data(), file.data(), nullptr};
        bool spawned = posix_spawnp(&m_child, "node", &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends for the same reason: while it held the writing end of
        // the answers, fgets would not see end of file after node exits.
        close(to_node[0]);
        close(from_node[1]);
        m_requests = fdopen(to_node[1], "w");
        m_answers = fdopen(from_node[0], "r");
        // After a failed spawn the process id is unspecified, so it is reset to keep round() from
        // writing and the destructor from waiting.
        if (!spawned) m_child = 0;
    }

    // The order matters: the requests are closed first so that the script can finish, and only
    // then is the child waited for and reaped.
    ~NodePeer() {
        if (m_requests) std::fclose(m_requests);  // end of input ends the script
        if (m_answers) std::fclose(m_answers);
        if (m_child > 0) waitpid(m_child, nullptr, 0);
    }

    std::optional<Round> round() {
        if (m_child <= 0 || !m_requests || !m_answers) return std::nullopt;
        std::fputs("round\n", m_requests);
        // A stream on a pipe is fully buffered. Without the flush the request would stay here
        // while fgets waits for an answer.
        std::fflush(m_requests);
        char line[512];
        if (!std::fgets(line, sizeof line, m_answers)) return std::nullopt;
        // With exceptions turned off, a malformed line yields a discarded value, which counts as a
        // failed round like a closed pipe.
        ferrolink::Json answer = ferrolink::Json::parse(line, nullptr, false);
        if (answer.is_discarded() || !answer.contains("cpuSeconds")) return std::nullopt;
        return Round{answer["cpuSeconds"].get<double>(), answer["wallSeconds"].get<double>(),
                     answer["hrefBytes"].get<std::size_t>()};
    }

  private:
    pid_t m_child = 0;
    std::FILE* m_requests = nullptr;
    std::FILE* m_answers = nullptr;
};

// A million addresses in 0.5 s print as 2000000 per second.
void print_rates(std::string_view who, const Best& best, std::size_t count) {
    std::printf("%-22s %14.0f %14.0f %14zu\n", std::string(who).c_str(),
                static_cast<double>(count) / best.cpu_seconds,
                static_cast<double>(count) / best.wall_seconds, best.href_bytes);
}

}  // namespace

int main() {
    AddressMaker maker;
    std::vector<std::string> addresses;
    addresses.reserve(address_count);
    for (std::size_t i = 0; i < address_count; ++i) addresses.push_back(maker.make());

    // The process id in the name keeps runs at the same time from sharing a list.
    auto list = std::filesystem::temp_directory_path() /
                ("ferrolink-url-bench-" + std::to_string(getpid()) + ".txt");
    {
        // The inner block closes the stream, so the list is complete on disk before node is
        // started on it.
        std::ofstream out(list, std::ios::binary);
        for (const std::string& address : addresses) out << address << '\n';
    }

    Best ours, theirs;
    std::size_t refused = 0;
    bool node_ran = true;
    {
        // The block ends the node process before the list is removed.
        NodePeer node(list);
        for (int round = 0; round < round_count; ++round) {
            ours.add(our_round(addresses, refused));
            // One failed round switches node off for good: it is not asked again, and the summary
            // reports it as not run even if earlier rounds succeeded.
            auto node_round = node_ran ? node.round() : std::nullopt;
            node_ran = node_round.has_value();
            if (node_ran) theirs.add(*node_round);
        }
    }
    std::filesystem::remove(list);

    std::printf("%zu station addresses, best of %d alternating rounds of parse + href,\n",
                addresses.size(), round_count);
    std::printf("addresses per second of processor time and of wall time\n");
    std::printf("%-22s %14s %14s %14s\n", "", "processor", "wall", "href bytes");
    print_rates("ferrolink url::parse", ours, addresses.size());
    if (refused) std::printf("%zu addresses refused by ferrolink\n", refused);
    if (!node_ran) {
        std::printf("node URL: not run (node missing or failed)\n");
        return 1;
    }
    print_rates("node URL", theirs, addresses.size());
    // These are ratios of times, node's over ours, so a value above 1 means ferrolink is faster:
    // 0.8 s against 0.4 s prints 2.00x.
    std::printf("ferrolink / node: %.2fx by processor time, %.2fx by wall time\n",
                theirs.cpu_seconds / ours.cpu_seconds, theirs.wall_seconds / ours.wall_seconds);
    // Success needs no refused address and equal href totals, so a disagreement between the
    // parsers shows in the exit status; speed has no part in it.
    return refused == 0 && ours.href_bytes == theirs.href_bytes ? 0 : 1;
}
