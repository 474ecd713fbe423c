// The real executable on a pseudo-terminal that a test drives: what it prints is read
// as a person would see it, and keys are typed at it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ferrolink_process.h"

namespace ferrolink::testing {

struct Screen {
    unsigned short columns = 80;
    unsigned short rows = 24;
};

class Terminal {
  public:
    /// Unless told otherwise, the pager is cat, so that a long diff never waits. The
    /// command is made before the fork: threads of the test (a station's) may hold the
    /// allocator's lock at that moment, and a child that allocates would wait for ever.
    Terminal(const std::vector<std::string>& args, const std::optional<std::string>& key,
             const Variables& variables = {{"PAGER", "cat"}}, Screen screen = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    /// Reads until `text` has appeared; false when the program's output ended first.
    bool wait_for(std::string_view text);
    void type(std::string_view text);
    /// Reads the rest of the output; answers the exit status, or -1 when a signal ended
    /// the program.
    int finish();

    const std::string& transcript() const { return m_transcript; }

  private:
    bool read_some();

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_transcript;
    bool m_timed_out = false;
};

/// The lines as the terminal leaves them: a carriage return of its own starts its line
/// over (the spinner draws its frames so, then erases the line to its end).
std::vector<std::string> lines_of(const std::string& transcript);

}  // namespace ferrolink::testing
