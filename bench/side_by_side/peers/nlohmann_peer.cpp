// The nlohmann peer of the strict JSON edit: parse a Claude Code settings.json
// into ordered_json (member order kept), set "model", remove "apiKeyHelper", set
// the 26 variables in "env" (in place or appended), remove env.AWS_PROFILE, and
// dump with the file's indentation unit and final newline.
//   nlohmann_peer INPUT REPEATS [OUTPUT]

#include <nlohmann/json.hpp>
#include <string>

#include "edit_values.h"
#include "side_by_side/driver.h"

namespace {

using Json = nlohmann::ordered_json;

struct Layout {
    int width = 2;
    char fill = ' ';
    bool final_newline = false;
};

// The unit is the leading whitespace of the first indented line.
Layout detect_layout(const std::string& text) {
    Layout layout;
    layout.final_newline = !text.empty() && text.back() == '\n';
    const auto line = text.find('\n');
    if (line == std::string::npos) return layout;
    const auto first = line + 1;
    const auto end = text.find_first_not_of(" \t", first);
    if (end == std::string::npos || end == first) return layout;
    layout.fill = text[first];
    layout.width = static_cast<int>(end - first);
    return layout;
}

ferrolink::bench::EditResult edit(const std::string& text) {
    try {
        const Layout layout = detect_layout(text);
        Json document = Json::parse(text);
        document["model"] = "bench-model-2";
        document.erase("apiKeyHelper");
        // ordered_json's erase moves every later member one slot down, so a
        // reference into the document is taken only after it.
        Json& environment = document["env"];
        for (const auto& [name, value] : ferrolink::bench::environment) {
            environment[std::string(name)] = value;
        }
        environment.erase("AWS_PROFILE");
        std::string out = document.dump(layout.width, layout.fill, false);
        if (layout.final_newline) out += '\n';
        return out;
    } catch (const Json::exception& error) {
        return std::unexpected(error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string engine = "nlohmann-ordered_json-" +
                               std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + '.' +
                               std::to_string(NLOHMANN_JSON_VERSION_MINOR) + '.' +
                               std::to_string(NLOHMANN_JSON_VERSION_PATCH);
    return ferrolink::bench::run_driver(argc, argv, engine, edit);
}
