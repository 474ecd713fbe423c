#include "cli/output.h"

#include <iostream>

namespace ferrolink::cli {

void Output::add(std::string_view key, Json value, Printer print) {
    if (m_json) {
        m_document[std::string(key)] = std::move(value);
        return;
    }
    std::string text;
    print(value, text);
    std::cout << text << std::flush;
}

int Output::succeed() {
    print_document();
    return exit_success;
}

int Output::refuse(const std::string& message) {
    m_document["error"] = message;
    print_document();
    std::cerr << message << '\n';
    return exit_refused;
}

void Output::print_document() {
    if (!m_json) return;
    std::cout << m_document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n'
              << std::flush;
}

}  // namespace ferrolink::cli
