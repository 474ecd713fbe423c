// Start-up and memory of the window against a bare WebKitGTK page shell, in
// interleaved rounds. Run on an X display (xvfb-run -a -s "-screen 0 1920x1080x24").
//
//   time to first frame: from exec until the screen shows the page's accent colour
//                        (the wizard's primary button; the peer's one button)
//   PSS once idle:       Pss of the program and every process it started, summed
//                        from /proc/<pid>/smaps_rollup, 3 s after the first frame
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Matches the button background #6958c9 in the bare page. shows_accent compares it exactly, so if
// either program draws another shade, measure keeps polling and the run does not end.
constexpr unsigned long accent = 0x6958c9;
constexpr int rounds = 8;

struct Sample {
    double first_frame_ms = 0;
    double pss_mb = 0;
};

// The child replaces itself with command[0], which must be a path because execv does not search
// PATH. If that fails, it leaves with 127 through _exit, without running the parent's exit
// handlers.
pid_t start(const std::vector<std::string>& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The window is centred: look for the accent colour in the middle of the screen.
bool shows_accent(Display* display) {
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    // Captures a window-sized area around the centre: on a 1920x1080 screen it starts at x = 960 -
    // 370 = 590 and y = 540 - 400 = 140. The screen must be at least 740x800, since X rejects a
    // rectangle reaching past the root window.
    XImage* image =
        XGetImage(display, root, width / 2 - 370, height / 2 - 400, 740, 800, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    // Every second pixel in both directions is enough to hit a button and cuts the reads to a
    // quarter, which matters because this runs inside the timed polling loop.
    for (int y = 0; y < image->height && !found; y += 2) {
        for (int x = 0; x < image->width && !found; x += 2)
            found = (XGetPixel(image, x, y) & 0xffffff) == accent;
    }
    XDestroyImage(image);
    return found;
}

std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree = {root};
    // The list grows while it is walked, so children found in one pass get their own pass later,
    // down to the deepest descendant. The index stays valid when push_back reallocates, where an
    // iterator would not.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The program name sits in parentheses and may itself hold spaces or ')', so fields
            // are counted from the last one: "42 (a) b) S 7" leaves "S 7", state S and parent 7. A
            // process that has exited meanwhile yields an empty line and is skipped.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent;
            rest >> state >> parent;
            if (parent == tree[i]) tree.push_back(std::stoi(name));
        }
    }
    return tree;
}

// Pss divides each shared page among the processes mapping it, so adding up the tree does not
// count shared libraries several times over. A process that is gone by now adds nothing.
double pss_mb(pid_t root) {
    long kb = 0;
    for (pid_t pid : process_tree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            // The colon keeps out longer names such as "Pss_Anon:"; stol skips the padding and
            // stops before "kB".
            if (line.starts_with("Pss:")) kb += std::stol(line.substr(4));
        }
    }
    return kb / 1024.0;
}

// Waits until the previous program's window has left the screen.
void wait_for_clear_screen(Display* display) {
    while (shows_accent(display)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Sample measure(Display* display, const std::vector<std::string>& command) {
    // Without this, a window left from the previous run would count as the first frame at once.
    wait_for_clear_screen(display);
    Sample sample;
    const auto begin = Clock::now();
    const pid_t pid = start(command);
    while (!shows_accent(display)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sample.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Must come before the kill, while the whole tree is still running.
    sample.pss_mb = pss_mb(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return sample;
}

// Takes a copy, so the caller's round order survives the sort. Needs at least one value; with 8
// rounds it returns index 4, the upper of the two middle values rather than their mean.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ferrolink = argc > 1 ? argv[1] : FERROLINK_BINARY;
    const std::string bare = argc > 2 ? argv[2] : BARE_SHELL_BINARY;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n");
        return 1;
    }
    // All rounds share this home, so only the first starts with it empty; the process id keeps
    // parallel runs apart.
    const fs::path home =
        fs::temp_directory_path() / ("ferrolink-window-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::vector<double> app_ms, app_mb, bare_ms, bare_mb;
    for (int round = 0; round < rounds; ++round) {
        const Sample app = measure(display, {ferrolink, "--home", home.string()});
        const Sample peer = measure(display, {bare});
        app_ms.push_back(app.first_frame_ms);
        app_mb.push_back(app.pss_mb);
        bare_ms.push_back(peer.first_frame_ms);
        bare_mb.push_back(peer.pss_mb);
        std::printf("round %d: ferrolink %.0f ms %.1f MB, bare %.0f ms %.1f MB\n", round + 1,
                    app.first_frame_ms, app.pss_mb, peer.first_frame_ms, peer.pss_mb);
    }
    fs::remove_all(home);
    XCloseDisplay(display);
    // A ratio of medians, not a median of per-round ratios. The targets are only printed: missing
    // them does not change the exit code.
    const double time_ratio = median(app_ms) / median(bare_ms);
    const double extra_mb = median(app_mb) - median(bare_mb);
    std::printf("median of %d interleaved rounds\n", rounds);
    std::printf(
        "  start to first wizard frame: ferrolink %.0f ms, bare page %.0f ms, ratio %.2f (target "
        "<= 1.20)\n",
        median(app_ms), median(bare_ms), time_ratio);
    std::printf(
        "  PSS once idle:              ferrolink %.1f MB, bare page %.1f MB, %+.1f MB (target <= "
        "+30)\n",
        median(app_mb), median(bare_mb), extra_mb);
    return 0;
}
