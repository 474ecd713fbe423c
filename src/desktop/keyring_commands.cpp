// The keys kept in the system keyring, as the page, the bridge and the command line see
// them: a root and a masked form at most. No answer ever carries a kept key.
#include "common/secret_mask.h"
#include "desktop/commands.h"
#include "models/models.h"

namespace ferrolink::desktop {

namespace {

constexpr std::string_view no_kept_key_message = "这个中转站没有保存的密钥，请输入 API 密钥。";

// What of a kept key may be shown. A "key" that is not one (another program can write
// entries of our kind) shows nothing of itself, so no control character is ever shown.
std::string shown_key(const std::string& key) {
    return masked_secret(models::check_api_key(key) ? key : "");
}

// Entries whose root is not one we would have written are not ours to show.
bool is_root(const std::string& text) {
    auto root = models::normalize_root(text);
    return root && *root == text;
}

// The one argument {"baseUrl"}, as the root the keyring files the station's key under,
// so that two spellings of one station share it.
Result<std::string> root_argument(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    auto base_url = reader->string("baseUrl");
    if (!base_url) return fail(base_url.error());
    if (auto finished = reader->finish(); !finished) return fail(finished.error());
    return models::normalize_root(*base_url);
}

Result<Json> keyring_status(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    auto available = state.keyring->available();
    return Json{{"available", available.has_value()},
                {"reason", available ? Json(nullptr) : Json(available.error())}};
}

Result<Json> saved_key(AppState& state, const Json& args) {
    auto root = root_argument(args);
    if (!root) return fail(root.error());
    auto key = state.keyring->look_up(*root);
    if (!key) return fail(key.error());
    return Json{{"baseUrl", *root},
                {"saved", key->has_value()},
                {"maskedKey", *key ? Json(shown_key(**key)) : Json(nullptr)}};
}

Result<Json> saved_keys(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    auto entries = state.keyring->list();
    if (!entries) return fail(entries.error());
    Json listed = Json::array();
    for (const auto& entry : *entries) {
        if (is_root(entry.root))
            listed.push_back({{"baseUrl", entry.root}, {"maskedKey", shown_key(entry.key)}});
    }
    return listed;
}

Result<Json> forget_key(AppState& state, const Json& args) {
    auto root = root_argument(args);
    if (!root) return fail(root.error());
    auto forgotten = state.keyring->forget(*root);
    if (!forgotten) return fail(forgotten.error());
    return Json{{"baseUrl", *root}, {"forgotten", *forgotten}};
}

}  // namespace

Result<std::string> kept_key(AppState& state, std::string_view base_url) {
    auto root = models::normalize_root(base_url);
    if (!root) return fail(root.error());
    auto key = state.keyring->look_up(*root);
    if (!key) return fail(key.error());
    // Also when it was there a moment ago and has been removed since.
    if (!*key) return fail(std::string(no_kept_key_message));
    return std::move(**key);
}

void remember_key(AppState& state, const std::string& root, const std::string& key,
                  Json& response) {
    auto stored = state.keyring->store(root, key);
    response["keyRemembered"] = stored.has_value();
    if (!stored) response["keyringMessage"] = stored.error();
}

// Bounded by the keyring, but a second or more when it is slow: never on the main thread.
Command keyring_status_command() {
    return {.name = "keyring_status", .runs = Runs::OnWorker, .body = keyring_status};
}
Command saved_key_command() {
    return {.name = "saved_key", .runs = Runs::OnWorker, .body = saved_key};
}
Command saved_keys_command() {
    return {.name = "saved_keys", .runs = Runs::OnWorker, .body = saved_keys};
}
Command forget_key_command() {
    return {.name = "forget_key", .runs = Runs::OnWorker, .body = forget_key};
}

}  // namespace ferrolink::desktop
