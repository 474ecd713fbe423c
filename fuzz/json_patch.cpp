// JsonPatch on any bytes: the first byte picks which of the five lists the patch
// uses, the rest is the file. A patch that applies must give a strict JSON
// object holding what it set, and applying it again to its own output must
// change nothing.

#include "patch/json_patch/json_patch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "patch/json/json.h"
#include "patch/jsonc/jsonc.h"

namespace {

using namespace ferrolink::patch;
using json::Json;

void require(bool condition) {
    if (!condition) std::abort();
}

json::JsonPatch make_patch(unsigned lists) {
    json::JsonPatch patch;
    if (lists & 1) {
        patch.clear_scopes.push_back(
            {{"env"}, [](std::string_view key) { return key.starts_with("A"); }});
    }
    if (lists & 2) {
        patch.clear_scopes.push_back({{}, [](std::string_view key) { return key.size() == 1; }});
    }
    if (lists & 4) patch.removals = {{"apiKeyHelper"}, {"env", "AWS_PROFILE"}, {"model"}};
    if (lists & 8) {
        patch.sets = {{{"env", "ANTHROPIC_MODEL"}, "m"},
                      {{"model"}, "x"},
                      {{"deep", "b", "c"}, Json::parse(R"({"k": [1, 1.5, -1, "é"]})")}};
    }
    if (lists & 16)
        patch.defaults = {{{"permissions", "allow"}, Json::array()}, {{"deep"}, 1}, {{"a"}, 1}};
    if (lists & 32) {
        patch.value_removals = {{{"env", "X"}, {1, "1", nullptr}}, {{"n"}, {1.0, Json::object()}}};
    }
    return patch;
}

// The value at `path` as a client reads it: the last of a repeated name.
std::optional<Json> at_path(const jsonc::Document& tree, const KeyPath& path) {
    jsonc::NodeId node = *tree.root();
    for (const auto& segment : path.segments()) {
        if (!tree.is_object(node)) return std::nullopt;
        auto found = tree.member(node, segment);
        if (!found) return std::nullopt;
        node = *found;
    }
    auto value = tree.decode(node);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const json::JsonPatch patch = make_patch(data[0]);
    const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path file = "/fuzz/settings.json";
    auto once = patch.apply(file, contents);
    if (!once) return 0;
    auto twice = patch.apply(file, *once);
    require(twice.has_value() && *twice == *once);
    std::string_view text = *once;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto tree = jsonc::Document::parse(std::string(text), {.dialect = json::Dialect::Strict});
    require(tree.has_value() && tree->has_value() && tree->is_object(*tree->root()));
    for (const auto& set : patch.sets) {
        auto found = at_path(*tree, set.path);
        require(found.has_value() && json::same_value(*found, set.value));
    }
    return 0;
}
