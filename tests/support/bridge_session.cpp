/*
 * Starts the program with pipes on its standard input and output and a scratch file for its
 * standard error, then exchanges lines with it. `call` sends a request and takes the next unread
 * output line as its answer, so a line left over from a bare `send` must be read first. `finish`
 * ends the exchange once, and the destructor runs it if the test did not.
 */
#include "bridge_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ferrolink::testing {

BridgeSession::BridgeSession(const std::filesystem::path& home, const Variables& variables) {
    // Built before the fork, like the path below, so that the child allocates nothing before it
    // becomes the program.
    const Command command({ferrolink_binary(), "--bridge", "--home", home.native()}, variables);
    const std::string err_path = m_scratch.path("err");
    // Close-on-exec, so that a program started later keeps no end of these pipes open.
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) ::_exit(126);
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::dup2(err, 2);
        command.exec();
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    m_requests = ::fdopen(to_child[1], "w");
    m_answers = ::fdopen(from_child[0], "r");
}

BridgeSession::~BridgeSession() {
    if (m_pid > 0) finish();
}

void BridgeSession::send(const std::string& line) {
    std::fputs((line + "\n").c_str(), m_requests);
    std::fflush(m_requests);
}

std::string BridgeSession::next_line() {
    std::string line;
    for (int c; (c = std::fgetc(m_answers)) != EOF;) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return line;
}

Json BridgeSession::call(const std::string& command, const Json& args) {
    const int id = m_next_id++;
    send(to_compact_json(Json{{"id", id}, {"cmd", command}, {"args", args}}));
    Json parsed = Json::parse(next_line());
    EXPECT_EQ(parsed["id"], id);
    return parsed;
}

Json BridgeSession::ok(const std::string& command, const Json& args) {
    Json answer = call(command, args);
    EXPECT_TRUE(answer.contains("ok")) << command << ": " << answer.dump();
    return answer.value("ok", Json());
}

Finished BridgeSession::finish() {
    Finished finished;
    if (m_pid <= 0) return finished;
    // The input has to end first: a program still waiting for requests would keep its output open,
    // and the loop below would not end.
    std::fclose(m_requests);
    // A blank output line is "\n", not empty, so it does not stop this loop.
    for (std::string line = next_line(); !line.empty(); line = next_line()) finished.out += line;
    std::fclose(m_answers);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Makes a second `finish` return a default result and the destructor do nothing.
    m_pid = -1;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.err = m_scratch.read("err");
    return finished;
}

}  // namespace ferrolink::testing
