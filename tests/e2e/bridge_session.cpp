/*
 * Runs the real executable as a child process and talks to it over two pipes, one JSON line out
 * and one JSON line back. The constructor forks and wires the pipes to the child's standard input
 * and output; `call` numbers a request, flushes it and blocks until the answer line ends. `ok`
 * goes through `call` and unwraps the result. Requests therefore run strictly one after another.
 */
#include "bridge_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ferrolink::testing {

namespace {

const std::string ferrolink_binary = FERROLINK_BINARY_DIR "/src/lib/ferrolink";

}  // namespace

BridgeSession::BridgeSession(const std::filesystem::path& home) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    // From here both processes hold all four pipe ends. The parent closes the two it does not use,
    // since a reader sees end of file once no write end remains open.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::execl(ferrolink_binary.c_str(), "ferrolink", "--bridge", "--home", home.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    m_requests = ::fdopen(to_child[1], "w");
    m_answers = ::fdopen(from_child[0], "r");
}

BridgeSession::~BridgeSession() {
    // Closing the request stream gives the child end of file on its input. Waiting before that
    // could block forever on a child that is still reading.
    std::fclose(m_requests);
    std::fclose(m_answers);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

Json BridgeSession::call(const std::string& command, const Json& args) {
    const int id = m_next_id++;
    const std::string line = to_compact_json(Json{{"id", id}, {"cmd", command}, {"args", args}});
    std::fputs((line + "\n").c_str(), m_requests);
    std::fflush(m_requests);
    std::string answer;
    for (int c; (c = std::fgetc(m_answers)) != EOF && c != '\n';) answer.push_back(static_cast<char>(c));
    Json parsed = Json::parse(answer);
    EXPECT_EQ(parsed["id"], id);
    return parsed;
}

Json BridgeSession::ok(const std::string& command, const Json& args) {
    Json answer = call(command, args);
    EXPECT_TRUE(answer.contains("ok")) << command << ": " << answer.dump();
    return answer.value("ok", Json());
}

}  // namespace ferrolink::testing
