// The VS Code settings edit on the JSON-with-comments tree, as the side-by-side
// jsonc-parser driver does it: parse, refuse a repeated or non-array
// "claudeCode.environmentVariables", set it to the 26 {name, value} objects and
// set "claudeCode.disableLoginPrompt" to true, print.
//   bench_jsonc_edit [--decode] INPUT REPEATS [OUTPUT]
// --decode also reads the whole document into a JSON value first, as the
// settings adapter does to check the current entries.

#include <cstring>
#include <optional>

#include "edit_values.h"
#include "patch/jsonc/jsonc.h"
#include "side_by_side/driver.h"

namespace {

using namespace ferrolink::patch;
using ferrolink::bench::EditResult;
using jsonc::Json;

const std::string variables_key = "claudeCode.environmentVariables";

Json new_variables() {
    Json variables = Json::array();
    for (const auto& [name, value] : ferrolink::bench::environment) {
        variables.push_back(Json::object({{"name", name}, {"value", value}}));
    }
    return variables;
}

// What the adapter checks on the decoded settings before it edits them.
std::optional<std::string> decoded_problem(const std::string& text) {
    auto document = jsonc::Document::parse(text);
    if (!document) return "the settings are not valid JSONC";
    auto value = document->decode();
    if (!value || !value->is_object()) return "the settings are not a JSONC object";
    if (value->contains(variables_key) && !value->at(variables_key).is_array())
        return "claudeCode.environmentVariables must be an array";
    return std::nullopt;
}

EditResult edit(const std::string& text, const Json& variables, bool decode) {
    if (decode) {
        if (auto problem = decoded_problem(text)) return std::unexpected(*problem);
    }
    auto document = jsonc::Document::parse(text);
    if (!document) return std::unexpected("the settings are not valid JSONC");
    if (document->count_properties(variables_key) > 1) return std::unexpected("a repeated member");
    if (!document->set_property(variables_key, variables) ||
        !document->set_property("claudeCode.disableLoginPrompt", true))
        return std::unexpected("set failed");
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
    return ferrolink::bench::run_driver(
        argc, argv, decode ? "ferrolink-jsonc-with-decode" : "ferrolink-jsonc",
        [&](const std::string& text) { return edit(text, variables, decode); });
}
