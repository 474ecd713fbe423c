// The toml++ peer of the Codex config.toml edit: set `model`, replace
// [model_providers.ferrolink], remove [model_providers.openai], print. toml++ keeps
// no comments and sorts keys, so its output is not byte-exact; it is timed for the
// same parse, edit and print.
//
//   tomlplusplus_peer INPUT REPEATS [OUTPUT]
#include <toml++/toml.h>

#include <sstream>
#include <string>

#include "side_by_side/driver.h"

namespace {

ferrolink::bench::EditResult edit(const std::string& text) {
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return std::unexpected(std::string(error.description()));
    }
    document.insert_or_assign("model", "bench-model-2");
    toml::table* providers = document["model_providers"].as_table();
    if (providers == nullptr) return std::unexpected(std::string("no [model_providers] table"));
    providers->insert_or_assign(
        "ferrolink",
        toml::table{{"name", "ferrolink"},
                    {"base_url", "https://relay.invalid/v1"},
                    {"wire_api", "responses"},
                    {"experimental_bearer_token", "sk-bench-0123456789abcdef0123456789abcdef"},
                    {"requires_openai_auth", false},
                    {"supports_websockets", false}});
    providers->erase("openai");
    std::ostringstream out;
    out << document;
    return std::move(out).str();
}

}  // namespace

int main(int argc, char** argv) {
    return ferrolink::bench::run_driver(argc, argv, "toml++-3.3", edit);
}
