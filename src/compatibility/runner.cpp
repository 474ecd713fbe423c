/*
 * Runs a program with a fixed time limit and a cap on its output, and returns what it printed. The
 * spawn step creates a pipe, starts the child in its own process group and keeps just the read
 * end. The supervising loop then alternates between draining the pipe and asking whether the child
 * has exited, until it exits or breaks a limit. Paths that give up on a running child go through
 * one function that kills the group and collects the child, so no zombie is left behind.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "common/unicode_text.h"
#include "common/utf8.h"
#include "compatibility/compatibility.h"

extern char** environ;

namespace ferrolink::compatibility::detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto time_limit = std::chrono::seconds(2);
constexpr auto poll_interval = std::chrono::milliseconds(20);
constexpr std::size_t output_cap = 8192;
// Keeps a detection run of the Claude Code program from phoning home.
constexpr std::string_view quiet_variable = "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC";

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    // Leaves -1 in the source, whose destructor then closes nothing; the descriptor has one owner
    // at a time.
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// Owns the two spawn objects, which need a matching destroy call. Copying is disabled because a
// second destructor would destroy them again.
class SpawnSettings {
  public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }

    // Standard input and error go to /dev/null, standard output into `output`.
    // The child leads a process group of its own, so that a timeout also stops
    // whatever a wrapper script started.
    bool prepare(int output) {
        // dup2 gives the child a descriptor 1 without close-on-exec, although the pipe end itself
        // has that flag. Group 0 means a new group whose id is the child's pid, which
        // kill_and_reap relies on.
        return posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&m_actions, output, 1) == 0 &&
               posix_spawn_file_actions_addopen(&m_actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               close_all_others() && posix_spawnattr_setpgroup(&m_attributes, 0) == 0;
    }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

  private:
    // The child gets its standard input, output and error and nothing else: whatever
    // else this process holds open without close-on-exec (a station's TLS connection,
    // a library's descriptor) must not reach a program found on the PATH.
    bool close_all_others() {
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
        // Setting flags replaces the earlier ones, so both must be given in a single call; without
        // POSIX_SPAWN_SETPGROUP the group set in prepare would be ignored.
        return posix_spawnattr_setflags(&m_attributes,
                                        POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_CLOEXEC_DEFAULT) == 0;
#else
        // Runs after the dup2 action, when the pipe already sits on descriptor 1 and its original
        // number is no longer needed.
        return posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0 &&
               posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP) == 0;
#endif
    }

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

struct Child {
    pid_t pid;
    FileDescriptor output;
};

std::vector<std::string> child_environment() {
    const std::string prefix = std::string(quiet_variable) + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Drops an inherited setting of the same variable, so that the entry added below is the
        // only one whatever value the user had.
        if (!std::string_view(*entry).starts_with(prefix)) entries.emplace_back(*entry);
    }
    entries.push_back(prefix + "1");
    return entries;
}

// The pointers borrow the strings' buffers: the vector passed in must outlive the result and must
// not be changed while it is in use.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only the read end is made non-blocking. The child's end keeps blocking writes, as ordinary
// programs expect of their standard output.
bool set_descriptor_flags(int fd, bool non_blocking) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
           (!non_blocking || ::fcntl(fd, F_SETFL, O_NONBLOCK) == 0);
}

std::optional<Child> spawn(const fs::path& program, const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    // Owned from here on, so each early return below closes both ends.
    FileDescriptor read_end(ends[0]), write_end(ends[1]);
    if (!set_descriptor_flags(read_end.get(), true) ||
        !set_descriptor_flags(write_end.get(), false)) {
        return std::nullopt;
    }
    SpawnSettings settings;
    if (!settings.prepare(write_end.get())) return std::nullopt;

    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = child_environment();
    auto argv = null_terminated(argv_strings);
    auto envp = null_terminated(environment);
    pid_t pid = 0;
    // posix_spawn takes the path as it is and does not search PATH, so the program that was
    // located is the one that runs.
    if (posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(), argv.data(),
                    envp.data()) != 0) {
        return std::nullopt;
    }
    // The write end is closed on return. If this process kept it open, the pipe would never report
    // end of file.
    return Child{pid, std::move(read_end)};
}

enum class Pipe { Open, Closed, Failed };

// Reads what is available without blocking, so that a chatty child never stalls
// on a full pipe; stops early once the output is over the cap.
Pipe drain(int fd, std::string& output) {
    char buffer[4096];
    // The cap is checked between reads, so the buffer can overshoot: at exactly 8192 bytes one
    // more read is allowed, giving at most 12288.
    while (output.size() <= output_cap) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            return Pipe::Closed;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Pipe::Open;
        } else if (errno != EINTR) {
            return Pipe::Failed;
        }
    }
    return Pipe::Open;
}

void reap(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
}

std::optional<std::string> kill_and_reap(pid_t pid) {
    // A negative pid addresses the whole group; the child alone is the fallback when that fails.
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    int status = 0;
    reap(pid, status);
    // Always empty, so that callers can kill and give up in one return statement.
    return std::nullopt;
}

// Sleeps one polling interval, waking early when output arrives.
void wait_a_moment(int fd, bool pipe_open) {
    if (pipe_open) {
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(poll_interval.count()));
    } else {
        std::this_thread::sleep_for(poll_interval);
    }
}

std::optional<std::string> accepted_output(int status, int fd, bool pipe_open,
                                           std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // The child may have written between the last drain and its exit, so the rest is fetched here.
    // A pipe that is still open is accepted, because a process the child left behind can hold the
    // other end.
    if (pipe_open && drain(fd, output) == Pipe::Failed) return std::nullopt;
    if (output.size() > output_cap || !is_valid_utf8(output)) return std::nullopt;
    return std::string(trim_white_space(output));
}

std::optional<std::string> supervise(const Child& child) {
    const auto start = Clock::now();
    const int fd = child.output.get();
    std::string output;
    bool pipe_open = true;
    while (true) {
        if (pipe_open) {
            Pipe state = drain(fd, output);
            if (state == Pipe::Failed) return kill_and_reap(child.pid);
            // A closed pipe does not mean the child has exited; the loop goes on waiting for it,
            // without reading.
            pipe_open = state == Pipe::Open;
        }
        if (output.size() > output_cap) return kill_and_reap(child.pid);

        int status = 0;
        pid_t waited = ::waitpid(child.pid, &status, WNOHANG);
        // WNOHANG answers 0 while the child runs. Checking the exit before the clock lets a child
        // that has just finished still deliver its output.
        if (waited == child.pid) return accepted_output(status, fd, pipe_open, output);
        if (waited == -1 && errno != EINTR) return kill_and_reap(child.pid);
        if (Clock::now() - start >= time_limit) return kill_and_reap(child.pid);
        wait_a_moment(fd, pipe_open);
    }
}

}  // namespace

std::optional<std::string> run_program(const fs::path& program,
                                       const std::vector<std::string>& arguments) {
    auto child = spawn(program, arguments);
    if (!child) return std::nullopt;
    // The child object lives until supervise returns, which keeps the read end open for the whole
    // loop.
    return supervise(*child);
}

}  // namespace ferrolink::compatibility::detail
