#include "cli/api_key.h"

#include <cstdlib>
#include <iostream>

#include "cli/terminal.h"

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
    const char* value = std::getenv(key_variable);
    std::string key = value == nullptr ? "" : value;
    ::unsetenv(key_variable);
    return key;
}

Result<std::string> obtain_key(const Options& options, std::string from_environment) {
    if (options.key_stdin && !stdin_is_terminal()) return read_key_line();
    if (!options.key_stdin && !from_environment.empty()) return from_environment;
    if (!stdin_is_terminal()) {
        return fail(std::string("no API key: set ") + key_variable +
                    ", pipe it with --key-stdin, or run on a terminal to be asked");
    }
    auto typed = read_secret("API key (not shown): ");
    if (!typed) return fail("no API key was entered");
    return std::move(*typed);
}

}  // namespace ferrolink::cli
