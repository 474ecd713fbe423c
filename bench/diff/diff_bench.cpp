// Our unified diff beside GNU `diff -u` and `git diff --no-index`, on the same pairs of
// files, each run as a whole process from exec to exit with its output going to /dev/null
// (ours is this program started again with `--diff OLD NEW`, which reads both files and
// prints the diff, as the peers do). The diff function alone is timed too. Shapes:
//   import       a Codex config.toml with the import's edit: the model line changed, a
//                provider table put in, another taken out
//   5-percent    one line in twenty replaced, here and there
//   every-line   every line rewritten (a JSON file written again with ":" separators)
//   one-line     one line changed in the middle
//   short-lines  1,000,000 lines of at most three digits, one in twenty replaced by another
//                such line: every line occurs on both sides, so nothing is set aside and
//                the search meets its cost bound (the size column does not apply)
// at 64 KiB, 256 KiB, 1 MiB and 8 MiB. Each cell is the median of up to 7 runs (at least 3,
// fewer past 10 s); "edits" is the number of lines each prints as removed or added.
//
//   diff_bench [WORK_DIR]          the table (inputs are written to WORK_DIR, default
//                                  build/diff-bench)
//   diff_bench --diff OLD NEW      our diff of two files, to standard output
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diff/diff.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::diff::unified_diff;

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(fs::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void write_whole(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int print_diff(const char* old_path, const char* new_path) {
    const std::string before = read_whole(old_path), after = read_whole(new_path);
    const auto diff = unified_diff({before}, {after}, old_path, new_path);
    std::fwrite(diff.text.data(), 1, diff.text.size(), stdout);
    return diff.text.empty() ? 0 : 1;
}

// ---- Inputs ----

struct Pair {
    std::string before, after;
};

// Lines made by `line` until the text is just under `size` bytes.
std::string lines_up_to(std::size_t size, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0;; ++i) {
        std::string next = line(i);
        if (text.size() + next.size() > size) return text;
        text += next;
    }
}

std::string toml_line(int i) {
    if (i % 12 == 0) return "\n[projects.\"/home/me/src/project-" + std::to_string(i) + "\"]\n";
    return "setting_" + std::to_string(i) + " = \"value " + std::to_string(i * 7919 % 100003) +
           "\"\n";
}

Pair import_shaped(std::size_t size) {
    const std::string head = "model = \"gpt-5.2\"\nmodel_provider = \"openai\"\n";
    const std::string provider =
        "\n[model_providers.openai]\nname = \"OpenAI\"\nbase_url = \"https://api.openai.com/v1\"\n"
        "wire_api = \"responses\"\n";
    const std::string body = lines_up_to(size - head.size() - provider.size(), toml_line);
    const std::size_t middle = body.find("\n[", body.size() / 2);
    Pair pair;
    pair.before = head + body.substr(0, middle) + provider + body.substr(middle);
    pair.after =
        "model = \"gpt-5.4\"\nmodel_provider = \"ferrolink\"\n"
        "model_catalog_json = \"/home/me/.codex/ferrolink-models.json\"\n" +
        body.substr(0, middle) +
        "\n[model_providers.ferrolink]\nname = \"ferrolink\"\n"
        "base_url = \"https://relay.example.com/v1\"\nwire_api = \"responses\"\n"
        "experimental_bearer_token = \"sk-relay-0123456789abcdef\"\n"
        "requires_openai_auth = false\n" +
        body.substr(middle);
    return pair;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

Pair five_percent(std::size_t size) {
    Pair pair{lines_up_to(size, toml_line), {}};
    std::mt19937 random(5);
    int replaced = 0;
    for (const std::string& line : split(pair.before)) {
        pair.after +=
            random() % 20 == 0 ? "changed_" + std::to_string(replaced++) + " = true\n" : line;
    }
    return pair;
}

std::string json_line(int i) {
    return "    \"editor.setting" + std::to_string(i) + "\": \"value " + std::to_string(i) +
           "\",\n";
}

Pair every_line(std::size_t size) {
    Pair pair{lines_up_to(size, json_line), {}};
    for (std::string line : split(pair.before)) {
        line.replace(line.find("\": \""), 4, "\":\"");
        pair.after += line;
    }
    return pair;
}

Pair one_line(std::size_t size) {
    Pair pair{lines_up_to(size, toml_line), {}};
    pair.after = pair.before;
    const std::size_t at = pair.after.find("value", pair.after.size() / 2);
    pair.after.replace(at, 5, "VALUE");
    return pair;
}

Pair short_lines() {
    std::mt19937 random(1000000);
    std::uniform_int_distribution<int> value(0, 999);
    Pair pair;
    for (int i = 0; i < 1000000; ++i) {
        const std::string line = std::to_string(value(random)) + "\n";
        pair.before += line;
        pair.after += random() % 20 == 0 ? std::to_string(value(random)) + "\n" : line;
    }
    return pair;
}

// ---- Runs ----

struct Timing {
    double wall_ms = 0;
    double cpu_ms = 0;
};

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double ms(const timeval& time) {
    return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

// One run of the program, its standard output to `out`; wall and CPU time of the child.
Timing run_once(const std::vector<std::string>& argv, int out) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// Up to 7 runs, at least 3, fewer once 10 seconds have gone.
template <class Run>
Timing repeated(Run run) {
    std::vector<double> wall, cpu;
    double spent = 0;
    for (int i = 0; i < 7 && (i < 3 || spent < 10000); ++i) {
        const Timing one = run();
        wall.push_back(one.wall_ms);
        cpu.push_back(one.cpu_ms);
        spent += one.wall_ms;
    }
    return {median(wall), median(cpu)};
}

// The lines a unified diff marks as removed or added.
std::size_t edits_in(const std::string& diff) {
    std::size_t count = 0;
    std::istringstream in(diff);
    for (std::string line; std::getline(in, line);) {
        const bool header = line.starts_with("--- ") || line.starts_with("+++ ");
        count += !header && (line.starts_with('-') || line.starts_with('+'));
    }
    return count;
}

struct Peer {
    const char* name;
    std::vector<std::string> argv;  // the two paths follow
};

struct Cell {
    Timing timing;
    std::size_t edits;
};

Cell measure(const Peer& peer, const fs::path& old_path, const fs::path& new_path,
             const fs::path& work) {
    std::vector<std::string> argv = peer.argv;
    argv.push_back(old_path.string());
    argv.push_back(new_path.string());
    const int null = ::open("/dev/null", O_WRONLY);
    const Timing timing = repeated([&] { return run_once(argv, null); });
    ::close(null);
    const fs::path captured = work / "out.diff";
    const int out = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    run_once(argv, out);
    ::close(out);
    return {timing, edits_in(read_whole(captured))};
}

Timing measure_function(const Pair& pair) {
    return repeated([&] {
        const clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
        timespec cpu_start{}, cpu_end{};
        ::clock_gettime(clock, &cpu_start);
        const auto start = std::chrono::steady_clock::now();
        const auto diff = unified_diff({pair.before}, {pair.after}, "a", "b");
        const std::chrono::duration<double, std::milli> wall =
            std::chrono::steady_clock::now() - start;
        ::clock_gettime(clock, &cpu_end);
        const double cpu =
            (cpu_end.tv_sec - cpu_start.tv_sec) * 1e3 + (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6;
        if (diff.text.empty()) std::abort();
        return Timing{wall.count(), cpu};
    });
}

std::string size_name(std::size_t size) {
    return size >= 1 << 20 ? std::to_string(size >> 20) + " MiB"
                           : std::to_string(size >> 10) + " KiB";
}

void print_row(const std::string& shape, const std::string& size, std::size_t lines,
               const std::vector<Cell>& cells, const Timing& function) {
    std::printf("%-11s %-8s %8zu", shape.c_str(), size.c_str(), lines);
    for (const Cell& cell : cells) {
        std::printf(" | %8.1f %8.1f %8zu", cell.timing.wall_ms, cell.timing.cpu_ms, cell.edits);
    }
    std::printf(" | %8.1f\n", function.wall_ms);
    std::fflush(stdout);
}

double load_average() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

int run_table(const fs::path& self, const fs::path& work) {
    fs::create_directories(work);
    const std::vector<Peer> peers = {
        {"ferrolink", {self.string(), "--diff"}},
        {"diff -u", {"diff", "-u"}},
        {"git diff",
         {"git", "-c", "core.pager=cat", "diff", "--no-index", "--no-color", "--no-ext-diff"}},
    };
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("HOME", work.c_str(), 1);
    std::printf("load average before: %.2f\n", load_average());
    std::printf("%-11s %-8s %8s", "shape", "size", "lines");
    for (const Peer& peer : peers) std::printf(" | %-8s %8s %8s", peer.name, "cpu ms", "edits");
    std::printf(" | %8s\n", "fn ms");
    std::printf("%-11s %-8s %8s", "", "", "");
    for (std::size_t i = 0; i < peers.size(); ++i) std::printf(" | %8s %8s %8s", "wall ms", "", "");
    std::printf(" | %8s\n", "(ours)");

    struct Shape {
        const char* name;
        std::function<Pair(std::size_t)> make;
    };
    const std::vector<Shape> shapes = {
        {"import", import_shaped},
        {"5-percent", five_percent},
        {"every-line", every_line},
        {"one-line", one_line},
    };
    auto row = [&](const std::string& shape, const std::string& size, const Pair& pair) {
        const fs::path old_path = work / "old", new_path = work / "new";
        write_whole(old_path, pair.before);
        write_whole(new_path, pair.after);
        std::vector<Cell> cells;
        for (const Peer& peer : peers) cells.push_back(measure(peer, old_path, new_path, work));
        const std::size_t lines = std::ranges::count(pair.before, '\n');
        print_row(shape, size, lines, cells, measure_function(pair));
    };
    for (const Shape& shape : shapes) {
        for (std::size_t size : {64u << 10, 256u << 10, 1u << 20, 8u << 20}) {
            row(shape.name, size_name(size), shape.make(size));
        }
    }
    const Pair short_pair = short_lines();
    row("short-lines", size_name(short_pair.before.size()), short_pair);
    std::printf("load average after: %.2f\n", load_average());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--diff") return print_diff(argv[2], argv[3]);
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path("build/diff-bench");
    return run_table(fs::canonical("/proc/self/exe"), work);
}
