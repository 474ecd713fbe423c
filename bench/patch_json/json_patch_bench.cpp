// JsonPatch on a Claude Code settings.json, the side-by-side JSON edit: set
// "model", remove "apiKeyHelper", set the 26 variables in "env" (in place or
// appended), remove env.AWS_PROFILE; the file edited in place.
//   bench_json_patch INPUT REPEATS [OUTPUT]

#include "edit_values.h"
#include "patch/json_patch/json_patch.h"
#include "side_by_side/driver.h"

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
    return ferrolink::bench::run_driver(
        argc, argv, "ferrolink-JsonPatch",
        [&](const std::string& text) -> ferrolink::bench::EditResult {
            auto result = patch.apply("settings.json", text);
            if (!result) return std::unexpected(result.error().display());
            return std::move(*result);
        });
}
