#include "cli/api_key.h"

#include <iostream>

#include "cli/terminal.h"
#include "cli/texts.h"

namespace ferrolink::cli {

namespace {

// Far above any real key; stops a mistaken pipe from filling memory.
constexpr std::size_t longest_key_input = 64 * 1024;

// The first line; the discovery trims surrounding white space as it does for the page.
std::string read_key_line() {
    std::string line;
    for (int c; line.size() < longest_key_input && (c = std::cin.get()) != EOF && c != '\n';) {
        line.push_back(static_cast<char>(c));
    }
    return line;
}

}  // namespace

std::string take_key_from_environment() {
    return take_environment_variable(key_variable).value_or("");
}

Result<std::string> obtain_key(const Options& options, std::string from_environment) {
    if (options.key_stdin && !stdin_is_terminal()) return read_key_line();
    if (!options.key_stdin && !from_environment.empty()) return from_environment;
    if (!stdin_is_terminal()) {
        return fail(std::string(text(Text::NoKey)));
    }
    auto typed = read_secret(text(Text::KeyPrompt));
    if (!typed) return fail(std::string(text(Text::NoKeyEntered)));
    return std::move(*typed);
}

}  // namespace ferrolink::cli
