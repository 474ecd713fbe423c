// JsonPatch on a Claude Code settings.json, the peer benchmark's JSON edit:
// set "model", remove "apiKeyHelper", set the 26 variables in "env" (in place or
// appended), remove env.AWS_PROFILE; the text re-written in the file's style.
// Same command line, timing and output line as the peers:
//   bench_json_patch INPUT REPEATS [OUTPUT]

#include <stdexcept>

#include "bench_common.hpp"
#include "edit_values.h"
#include "patch/json/json.h"

namespace {

using namespace ferrolink::patch;

json::JsonPatch make_patch() {
    json::JsonPatch patch;
    patch.removals = {{"apiKeyHelper"}, {"env", "AWS_PROFILE"}};
    patch.sets.push_back({{"model"}, "bench-model-2"});
    for (const auto& [name, value] : ferrolink::bench::environment) {
        patch.sets.push_back({{"env", name}, value});
    }
    return patch;
}

}  // namespace

int main(int argc, char** argv) {
    const json::JsonPatch patch = make_patch();
    return bench::run(argc, argv, "ferrolink-JsonPatch", [&](const std::string& text) {
        auto result = patch.apply("settings.json", text);
        if (!result) throw std::runtime_error(result.error().display());
        return std::move(*result);
    });
}
