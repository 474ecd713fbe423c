// Runs a web-platform-tests URL data file against the URL parser: either
// urltestdata.json (parse tests) or toascii.json (domain to ASCII tests, each
// used as the host of "https://<input>/x"). Prints every failing case and ends
// with "N passed, N failed"; exits non-zero on any failure, or when no case ran.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/json.h"
#include "url/url.h"

namespace {

using ferrolink::Json;
namespace url = ferrolink::url;

// The verdict on one case. `detail` is empty on a pass; otherwise it starts with a space, because
// `main` prints it straight after a colon.
struct Outcome {
    bool passed;
    std::string detail;
};

using ComponentField = std::string url::Components::*;

// Each name is both the key in the test data and the label in a failure report, paired with the
// member that holds the parser's value. `compare_components` walks this table, so a component
// missing here would go unchecked.
constexpr std::array<std::pair<std::string_view, ComponentField>, 10> component_fields = {{
    {"href", &url::Components::href},
    {"protocol", &url::Components::protocol},
    {"username", &url::Components::username},
    {"password", &url::Components::password},
    {"host", &url::Components::host},
    {"hostname", &url::Components::hostname},
    {"port", &url::Components::port},
    {"pathname", &url::Components::pathname},
    {"search", &url::Components::search},
    {"hash", &url::Components::hash},
}};

// Quotes and escapes the text as JSON, so that blanks, line breaks and control characters stay
// visible in a report.
std::string json_text(std::string_view text) {
    return Json(std::string(text)).dump();
}

Outcome compare_components(const url::Url& parsed, const Json& expected) {
    url::Components got = url::components(parsed);
    std::string differences;
    for (const auto& [name, field] : component_fields) {
        // `at` throws for a missing key, so an expected object must carry all the names in the
        // table, each with a string.
        const std::string& want = expected.at(std::string(name)).get_ref<const std::string&>();
        if (got.*field != want) {
            differences += " " + std::string(name) + "=" + json_text(got.*field) + " (want " +
                           json_text(want) + ")";
        }
    }
    return {differences.empty(), differences};
}

Outcome check_parse_case(const Json& test) {
    std::string input = test.at("input").get<std::string>();
    // Lives until the end of the function because the parser is given a pointer to it. A null base
    // in the data leaves it empty, and the input is then parsed on its own.
    std::optional<url::Url> base;
    if (test.at("base").is_string()) {
        auto parsed_base = url::parse(test.at("base").get<std::string>());
        // A refused base fails the case even when the case expects failure: only the input may be
        // what is refused.
        if (!parsed_base) return {false, " base refused: " + parsed_base.error()};
        base = std::move(*parsed_base);
    }
    auto parsed = url::parse(input, base ? &*base : nullptr);
    bool should_fail = test.value("failure", false);
    if (should_fail) {
        // Here a refusal is the pass; if the parser accepts the input, the detail shows what it
        // made of it.
        return {!parsed, parsed ? " parsed to " + json_text(url::serialize(*parsed)) : ""};
    }
    if (!parsed) return {false, " refused: " + parsed.error()};
    return compare_components(*parsed, test);
}

Outcome check_toascii_case(const Json& test) {
    std::string input = test.at("input").get<std::string>();
    auto parsed = url::parse("https://" + input + "/x");
    // A null output means that the domain has no ASCII form, so the whole URL has to be refused.
    if (test.at("output").is_null()) {
        return {!parsed, parsed ? " parsed to " + json_text(url::serialize(*parsed)) : ""};
    }
    if (!parsed) return {false, " refused: " + parsed.error()};
    std::string output = test.at("output").get<std::string>();
    Json expected = {{"href", "https://" + output + "/x"},
                     {"protocol", "https:"},
                     {"username", ""},
                     {"password", ""},
                     {"host", output},
                     {"hostname", output},
                     {"port", ""},
                     {"pathname", "/x"},
                     {"search", ""},
                     {"hash", ""}};
    return compare_components(*parsed, expected);
}

std::optional<Json> read_cases(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const Json::exception& error) {
        std::cerr << path << ": " << error.what() << "\n";
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : FERROLINK_CONFORMANCE_DIR "/url/urltestdata.json";
    auto cases = read_cases(path);
    // Status 2 marks unusable data, as opposed to 1 for failing cases.
    if (!cases || !cases->is_array()) {
        std::cerr << "cannot read the test cases in " << path << "\n";
        return 2;
    }
    int passed = 0, failed = 0;
    for (const Json& test : *cases) {
        if (!test.is_object()) continue;  // a comment
        // The kind is chosen for each case by its members, not by the file's name.
        Outcome outcome =
            test.contains("output") ? check_toascii_case(test) : check_parse_case(test);
        if (outcome.passed) {
            ++passed;
            continue;
        }
        ++failed;
        std::cout << "FAIL " << json_text(test.at("input").get<std::string>()) << " base "
                  << test.value("base", Json()).dump() << ":" << outcome.detail << "\n";
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // Without the check on `passed`, an empty array or one holding only comments would count as
    // success.
    return (failed > 0 || passed == 0) ? 1 : 0;
}
