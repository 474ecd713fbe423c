#pragma once

#include <string>
#include <string_view>

#include "common/json.h"

namespace ferrolink::cli {

/// Exit statuses.
inline constexpr int exit_success = 0;
inline constexpr int exit_refused = 1;
inline constexpr int exit_usage = 2;

/// Where the results of a command go: printed for people as each arrives, or
/// gathered into one JSON document printed at the end.
class Output {
  public:
    using Printer = void (*)(const Json&, std::string&);

    explicit Output(bool json) : m_json(json) {}

    /// Prints `value` with `print`, or keeps it as the member `key` of the document.
    void add(std::string_view key, Json value, Printer print);
    /// Ends in success: the document, if any, is printed.
    int succeed();
    /// Ends with the system's message on standard error (and as "error" in the document).
    int refuse(const std::string& message);

  private:
    void print_document();

    bool m_json;
    Json m_document = Json::object();
};

}  // namespace ferrolink::cli
