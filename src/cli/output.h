#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal.h"
#include "common/json.h"

namespace ferrolink::cli {

/// Exit statuses.
inline constexpr int exit_success = 0;
inline constexpr int exit_refused = 1;
inline constexpr int exit_usage = 2;
/// Ended by Ctrl-C, as the shell reports a program that an interrupt ended.
inline constexpr int exit_interrupted = 130;

/// How the text for people is laid out.
struct Page {
    /// The terminal's columns; 0 when the output is not a terminal (nothing is wrapped or cut).
    std::size_t width = 0;
    /// Tables show every value whole.
    bool wide = false;
};

/// Where the results of a command go: printed for people as each arrives, or
/// gathered into one JSON document printed at the end.
class Output {
  public:
    using Printer = std::function<void(const Json&, const Page&, std::string&)>;

    struct Settings {
        bool json = false;
        bool wide = false;
        /// A text longer than the screen may go through the pager.
        bool pager = false;
    };

    explicit Output(Settings settings);

    /// Prints `value` with `print`, or keeps it as the member `key` of the document.
    void add(std::string_view key, Json value, Printer print);
    /// The same, through the pager when it is allowed and the text is longer than the screen.
    void add_paged(std::string_view key, Json value, Printer print);
    /// Like `add`, but people see it only at `release` (or at the end): the document
    /// keeps the order of the answers, while the text shows it below what follows.
    void hold(std::string_view key, Json value, Printer print);
    void release();
    /// A line for people only: the document has the same in its data.
    void say(std::string_view line);
    /// Text for people only, through the pager when it is allowed and longer than the screen.
    void say_paged(const std::string& text);
    const Page& page() const { return m_page; }
    /// Ends in success: the document, if any, is printed.
    int succeed();
    /// Ends with the system's message on standard error (and as "error" in the document),
    /// followed by the lines the command line adds to it.
    int refuse(const std::string& message, const std::vector<std::string>& hints = {});
    /// Ends because the user did not answer yes: as `refuse`, but after Ctrl-C on a line
    /// of its own and with exit_interrupted.
    int decline(Answer answer, const std::string& message,
                const std::vector<std::string>& hints = {});
    /// Ends because Ctrl-C stopped the work: the spinner's line gives way to `message`.
    int interrupted(const std::string& message, const std::vector<std::string>& hints = {});
    /// Ends in failure whose reasons the results already carry: the document, if any, is
    /// printed, and nothing is added to it.
    int fail_quietly();

  private:
    void print_document();
    int end_with(const std::string& message, const std::vector<std::string>& hints, int status);
    bool longer_than_the_screen(std::string_view text) const;

    Settings m_settings;
    Page m_page;
    std::string m_held;
    Json m_document = Json::object();
};

/// Prints a usage error: the line on standard error and, with --json, {"error": message}
/// on standard output. Answers exit_usage.
int usage_failure(const std::string& line, const std::string& message, bool json);

}  // namespace ferrolink::cli
