// JsonPatch on any bytes: the first byte picks which of the five lists the patch
// uses, the rest is the file. A patch that applies must give a strict JSON
// object holding what it set, and applying it again to its own output must
// change nothing (style detection, numbers and escapes are stable).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "patch/json/json.h"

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

const Json* at_path(const Json& root, const KeyPath& path) {
    const Json* node = &root;
    for (const auto& segment : path.segments()) {
        if (!node->is_object() || !node->contains(segment)) return nullptr;
        node = &node->at(segment);
    }
    return node;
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
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto value = json::read(text);
    require(value.has_value() && value->is_object());
    for (const auto& set : patch.sets) {
        const Json* found = at_path(*value, set.path);
        require(found != nullptr && json::same_value(*found, set.value));
    }
    return 0;
}
