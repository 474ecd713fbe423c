#include <array>

#include "common/json_locate.h"
#include "common/utf8.h"
#include "compatibility/detect.h"
#include "storage/storage.h"

namespace ferrolink::compatibility::detail {

namespace {

using State = StoredKey::State;

constexpr std::string_view keychain_service = "Claude Code";

// Claude Code keeps its global file beside its configuration directory's parent by
// default (~/.claude.json), and inside the directory when CLAUDE_CONFIG_DIR moves it.
bool default_config_dir(const paths::Paths& paths) {
    return paths.claude_dir == paths.home / ".claude";
}

fs::path global_file(const paths::Paths& paths) {
    return default_config_dir(paths) ? paths.home / ".claude.json"
                                     : paths.claude_dir / ".claude.json";
}

// Only where the value is written is looked at, never the value: a string of at least one
// character (the client takes an empty one for none).
bool holds_key(std::string_view text, const std::vector<TextRange>& values) {
    for (const auto& value : values) {
        if (value.end > value.begin && value.begin > 0 && text[value.begin - 1] == '"') return true;
    }
    return false;
}

StoredKey in_global_file(const paths::Paths& paths) {
    const fs::path file = global_file(paths);
    const std::string shown = to_valid_utf8(file.native());
    auto contents = storage::read_optional(file);
    if (!contents) return {State::Undetermined, to_valid_utf8(contents.error())};
    if (!*contents) return {};
    const std::array<JsonPath, 1> key_path{JsonPath{"primaryApiKey"}};
    auto values = locate_json_values(**contents, {.empty_document = true}, key_path);
    if (!values) return {State::Undetermined, shown + " 不是有效 JSON。"};
    if (holds_key(**contents, *values)) return {State::Present, shown + " 中的 primaryApiKey"};
    return {};
}

// With CLAUDE_CONFIG_DIR set, the client names its item after the directory.
std::string keychain_item(const paths::Paths& paths) {
    std::string name(keychain_service);
    if (!default_config_dir(paths)) {
        name += "-" + storage::digest(paths.claude_dir.native()).substr(0, 8);
    }
    return name;
}

// Without -w the tool prints the item's attributes but not its secret; it succeeds only
// when the item exists.
StoredKey in_keychain(const paths::Paths& paths, const Machine& machine) {
    std::error_code error;
    if (!fs::is_regular_file(*machine.keychain_tool, error)) {
        return {State::Undetermined, "无法查询系统钥匙串。"};
    }
    const std::string item = keychain_item(paths);
    auto found = run_program(*machine.keychain_tool,
                             {"find-generic-password", "-a", machine.keychain_account, "-s", item});
    if (!found) return {};
    return {State::Present, "系统钥匙串中的 " + item + " 项"};
}

}  // namespace

StoredKey find_stored_key(const paths::Paths& paths, const Machine& machine) {
    auto in_file = in_global_file(paths);
    if (in_file.state == State::Present || paths.sandbox || !machine.keychain_tool) return in_file;
    auto in_store = in_keychain(paths, machine);
    return in_store.state == State::Absent ? in_file : in_store;
}

}  // namespace ferrolink::compatibility::detail
