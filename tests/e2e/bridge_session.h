// The real executable in bridge mode, driven one request at a time like the page does.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/json.h"

namespace ferrolink::testing {

class BridgeSession {
public:
    /// Starts `ferrolink --bridge --home <home>`.
    explicit BridgeSession(const std::filesystem::path& home);
    ~BridgeSession();
    BridgeSession(const BridgeSession&) = delete;
    BridgeSession& operator=(const BridgeSession&) = delete;

    /// Sends one request and answers the whole answer line: {"id":…,"ok":…} or {"id":…,"error":…}.
    Json call(const std::string& command, const Json& args);
    /// The `ok` member, failing the current test on an error answer.
    Json ok(const std::string& command, const Json& args);

private:
    pid_t m_pid = -1;
    FILE* m_requests = nullptr;
    FILE* m_answers = nullptr;
    int m_next_id = 1;
};

}  // namespace ferrolink::testing
