// libFuzzer target for the TOML editor. For any input: no crash. For an input
// the reader accepts: rendering the untouched document gives the input back,
// and the text an edit produces reads again as TOML.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "patch/toml/toml.h"

namespace toml = ferrolink::patch::toml;
using ferrolink::patch::KeyPath;

namespace {

// A path into the document: the first key at each level, `depth` levels down.
KeyPath first_keys(const toml::Value& root, int depth) {
    KeyPath path;
    const toml::Value* value = &root;
    for (int level = 0; level < depth; ++level) {
        const auto* table = value->as<toml::InlineTable>();
        if (table == nullptr || table->empty()) break;
        path = path.child(table->front().first);
        value = &table->front().second;
    }
    return path;
}

// Edits that reach into what the input holds: replace and extend the first
// keys, add a whole table below them, clear and remove some of their neighbours.
toml::TomlPatch edit_for(const toml::Value& root, std::uint8_t seed) {
    toml::TomlPatch patch;
    const KeyPath shallow = first_keys(root, 1);
    const KeyPath deep = first_keys(root, 3);
    patch.clear_scopes = {
        {shallow, [seed](std::string_view key) { return key.size() % 3 == seed % 3; }}};
    patch.removals = {{"model_providers", "openai"}};
    if (!deep.is_root()) patch.removals.push_back(deep);
    patch.sets = {
        {{"model"}, "fuzz"},
        {shallow.child("new"), toml::Table{{{"name", "x"}, {"sub", toml::Table{{{"k", 1}}}}}}},
        {shallow.child("inline"), toml::InlineTable{{"a", toml::Array{1, 2.5}}}}};
    if (!deep.is_root()) patch.sets.push_back({deep, seed % 2 == 0});
    patch.defaults = {{shallow.child("default"), "d"}};
    patch.value_removals = {{{"model"}, {"fuzz"}}};
    return patch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = toml::parse("fuzz.toml", text);
    if (!document) return 0;
    if (document->render() != text) std::abort();
    const toml::Value root = document->to_value();

    const auto edited = edit_for(root, size == 0 ? 0 : data[0]).apply("fuzz.toml", text);
    if (!edited) return 0;  // a key on the way is not a table
    if (!toml::read(*edited)) std::abort();
    return 0;
}
