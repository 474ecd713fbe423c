// The real executable in bridge mode, driven one request at a time like the page does.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/json.h"
#include "ferrolink_process.h"

namespace ferrolink::testing {

class BridgeSession {
  public:
    /// Starts `ferrolink --bridge --home <home>` with the environment changed by `variables`.
    explicit BridgeSession(const std::filesystem::path& home, const Variables& variables = {});
    ~BridgeSession();
    BridgeSession(const BridgeSession&) = delete;
    BridgeSession& operator=(const BridgeSession&) = delete;

    /// Sends one request and answers the whole answer line: {"id":…,"ok":…} or {"id":…,"error":…}.
    Json call(const std::string& command, const Json& args);
    /// The `ok` member, failing the current test on an error answer.
    Json ok(const std::string& command, const Json& args);

    /// Sends one line as it is, without waiting for an answer.
    void send(const std::string& line);
    /// The next line the program prints, with its line break; empty once its output ended.
    std::string next_line();
    /// Ends the input, reads the output to its end and waits for the program: its
    /// status, what it printed that no `next_line` took, and all it wrote to standard error.
    Finished finish();

  private:
    ScratchDirectory m_scratch;
    pid_t m_pid = -1;
    FILE* m_requests = nullptr;
    FILE* m_answers = nullptr;
    int m_next_id = 1;
};

}  // namespace ferrolink::testing
