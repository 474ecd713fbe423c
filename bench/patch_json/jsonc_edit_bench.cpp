// The VS Code settings edit on the JSON-with-comments tree, as the peer
// benchmark's jsonc driver does it: parse, refuse a repeated or non-array
// "claudeCode.environmentVariables", set it to the 26 {name, value} objects and
// set "claudeCode.disableLoginPrompt" to true, print.
//   bench_jsonc_edit [--decode] INPUT REPEATS [OUTPUT]
// --decode also reads the whole document into a JSON value first, as the
// settings adapter does to check the current entries.

#include <cstring>
#include <stdexcept>

#include "bench_common.hpp"
#include "edit_values.h"
#include "patch/jsonc/jsonc.h"

namespace {

using namespace ferrolink::patch;
using jsonc::Json;

const std::string variables_key = "claudeCode.environmentVariables";

Json new_variables() {
    Json variables = Json::array();
    for (const auto& [name, value] : ferrolink::bench::environment) {
        variables.push_back(Json::object({{"name", name}, {"value", value}}));
    }
    return variables;
}

void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

std::string edit(const std::string& text, const Json& variables, bool decode) {
    if (decode) {
        auto value = jsonc::Document::parse(text).value().decode();
        require(value && value->is_object(), "the settings are not a JSONC object");
        require(!value->contains(variables_key) || value->at(variables_key).is_array(),
                "claudeCode.environmentVariables must be an array");
    }
    auto document = jsonc::Document::parse(text);
    require(document.has_value(), "the settings are not valid JSONC");
    require(document->count_properties(variables_key) <= 1, "a repeated member");
    require(document->set_property(variables_key, variables).has_value(), "set failed");
    require(document->set_property("claudeCode.disableLoginPrompt", true).has_value(),
            "set failed");
    return document->print();
}

}  // namespace

int main(int argc, char** argv) {
    const bool decode = argc > 1 && std::strcmp(argv[1], "--decode") == 0;
    if (decode) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const Json variables = new_variables();
    return bench::run(argc, argv, decode ? "ferrolink-jsonc-with-decode" : "ferrolink-jsonc",
                      [&](const std::string& text) { return edit(text, variables, decode); });
}
