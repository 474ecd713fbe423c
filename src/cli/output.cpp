/*
 * Sends a command's results to people as text or gathers them into one JSON document, depending on
 * the `json` setting. In JSON mode each result becomes a member and lines for people are dropped;
 * the document is printed by the call that ends the command, so that call has to come once and
 * last. Otherwise text goes out as it arrives, except held text, which waits for `release` or the
 * end. The ending calls answer the exit status, and messages go to standard error.
 */
#include "cli/output.h"

#include <algorithm>
#include <iostream>

#include "cli/layout.h"
#include "cli/terminal.h"
#include "cli/text.h"

namespace ferrolink::cli {

namespace {

void print_json(const Json& document) {
    // Bytes that are not valid UTF-8 are replaced, because `dump` would otherwise throw on them.
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

Output::Output(Settings settings)
    : m_settings(settings), m_page{.width = output_width(), .wide = settings.wide} {}

void Output::add(std::string_view key, Json value, Printer print) {
    if (m_settings.json) {
        m_document[std::string(key)] = std::move(value);
        return;
    }
    std::string text;
    print(value, m_page, text);
    std::cout << text << std::flush;
}

void Output::add_paged(std::string_view key, Json value, Printer print) {
    if (m_settings.json || !m_settings.pager) return add(key, std::move(value), print);
    std::string text;
    print(value, m_page, text);
    say_paged(text);
}

void Output::say(std::string_view line) {
    if (!m_settings.json) std::cout << wrap(line, m_page.width) << std::flush;
}

void Output::say_paged(const std::string& text) {
    if (m_settings.json) return;
    // Qualified, since the member `page` hides the function of that name. When it answers false
    // the text is printed directly.
    if (m_settings.pager && longer_than_the_screen(text) && cli::page(text)) return;
    std::cout << text << std::flush;
}

// Counted as the terminal shows it: a line wider than the screen takes several rows.
bool Output::longer_than_the_screen(std::string_view text) const {
    const std::size_t rows = output_rows();
    // Without a known size nothing counts as too long; this also keeps the division below from
    // dividing by zero.
    if (rows == 0 || m_page.width == 0) return false;
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // Rounded up: 100 columns at a width of 80 are (100 + 79) / 80 = 2 rows, and an empty line
        // still takes one.
        used += std::max<std::size_t>(
            1, (display_width(text.substr(at, end - at)) + m_page.width - 1) / m_page.width);
        // Text that exactly fills the screen already counts as longer.
        if (used >= rows) return true;
        at = end + 1;
    }
    return false;
}

void Output::hold(std::string_view key, Json value, Printer print) {
    if (m_settings.json) {
        m_document[std::string(key)] = std::move(value);
        return;
    }
    print(value, m_page, m_held);
}

void Output::release() {
    if (m_held.empty()) return;
    std::cout << m_held << std::flush;
    m_held.clear();
}

int Output::succeed() {
    release();
    if (m_settings.json) print_json(m_document);
    return exit_success;
}

int Output::fail_quietly() {
    release();
    if (m_settings.json) print_json(m_document);
    return exit_refused;
}

int Output::refuse(const std::string& message, const std::vector<std::string>& hints) {
    return end_with(message, hints, exit_refused);
}

int Output::decline(Answer answer, const std::string& message,
                    const std::vector<std::string>& hints) {
    if (answer != Answer::Interrupted) return refuse(message, hints);
    // The terminal echoed "^C" after the question.
    std::cerr << '\n';
    return end_with(message, hints, exit_interrupted);
}

int Output::interrupted(const std::string& message, const std::vector<std::string>& hints) {
    // Returns to the start of the line and erases it, at a terminal only, so that no escape codes
    // end up in a redirected file.
    if (stderr_is_terminal()) std::cerr << "\r\033[K";
    return end_with(message, hints, exit_interrupted);
}

int Output::end_with(const std::string& message, const std::vector<std::string>& hints,
                     int status) {
    // Results still held go out before the error, so a failure does not swallow them.
    release();
    if (m_settings.json) {
        m_document["error"] = message;
        print_json(m_document);
    }
    std::string text = wrap(shown(message), error_width());
    for (const std::string& hint : hints) text += wrap(hint, error_width());
    std::cerr << text << std::flush;
    return status;
}

int usage_failure(const std::string& line, const std::string& message, bool json) {
    if (json) print_json(Json{{"error", message}});
    std::cerr << line << '\n' << std::flush;
    return exit_usage;
}

}  // namespace ferrolink::cli
