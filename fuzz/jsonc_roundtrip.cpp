// Any text the JSON-with-comments tree accepts prints back unchanged; setting two
// top-level members gives a text that parses again, holds the new values, and
// keeps every other member with its value and in its order.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "patch/jsonc/jsonc.h"

namespace {

using namespace ferrolink::patch;
using jsonc::Json;

// Calls abort itself rather than using assert, so the checks stay active under NDEBUG and
// libFuzzer records a failure as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// The dot belongs to the name: this is one top-level member, not a path into a nested object.
const std::string variables_key = "claudeCode.environmentVariables";
const std::string flag_key = "claudeCode.disableLoginPrompt";

bool edited(const std::string& key) {
    return key == variables_key || key == flag_key;
}

std::vector<std::string> kept_keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        if (!edited(key)) keys.push_back(key);
    }
    return keys;
}

// Edits `document` in place, so the caller must decode `before` first. `before` is null when the
// text held no value and there are no earlier members to compare.
void check_edit(jsonc::Document& document, const Json* before) {
    const Json variables = Json::array({Json::object({{"name", "A"}, {"value", "中"}})});
    require(document.set_property(variables_key, variables).has_value());
    require(document.set_property(flag_key, true).has_value());
    const std::string printed = document.print();
    auto again = jsonc::Document::parse(printed);
    require(again.has_value() && again->print() == printed);
    auto after = again->decode();
    require(after.has_value() && after->is_object());
    require(json::same_value(after->at(variables_key), variables));
    require(json::same_value(after->at(flag_key), true));
    if (before == nullptr) return;
    // Comparing the lists catches lost, added and reordered members, and guarantees that each
    // at(key) below finds its member.
    require(kept_keys(*before) == kept_keys(*after));
    for (const auto& key : kept_keys(*before)) {
        require(json::same_value(before->at(key), after->at(key)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto document = jsonc::Document::parse(text);
    if (!document) return 0;
    require(document->print() == text);
    auto before = document->decode();
    // A text without a value, such as one holding only comments, must still accept both members.
    // An array, a scalar or a text that fails to decode gets only the round-trip check above.
    if (!document->has_value()) {
        check_edit(*document, nullptr);
    } else if (before && before->is_object()) {
        check_edit(*document, &*before);
    }
    return 0;
}
