#include "models/input.h"

#include <array>

#include "common/unicode_text.h"
#include "url/url.h"

namespace ferrolink::models {

namespace {

constexpr std::string_view invalid_key_message =
    "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。";
constexpr std::string_view invalid_address_message =
    "API 地址格式不正确，请填写完整的 https:// 地址。";
constexpr std::string_view insecure_scheme_message =
    "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。";
constexpr std::string_view extra_parts_message = "API 地址不能包含账号、密码、查询参数或锚点。";
constexpr std::string_view endpoint_path_message =
    "请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。";

constexpr std::size_t max_key_bytes = 4096;

// Hosts that only reach this machine, as the URL serialises them.
constexpr std::array<std::string_view, 3> local_hosts = {"localhost", "127.0.0.1", "[::1]"};

// Paths of single endpoints, which users paste in place of the root.
constexpr std::array<std::string_view, 3> endpoint_suffixes = {"/responses", "/messages",
                                                               "/chat/completions"};

bool is_local_host(const std::optional<std::string>& host) {
    if (!host) return false;
    for (std::string_view local : local_hosts) {
        if (*host == local) return true;
    }
    return false;
}

bool uses_allowed_scheme(const url::Url& address) {
    return address.scheme == "https" || (address.scheme == "http" && is_local_host(address.host));
}

// A missing host is refused here as well, under the same message as credentials.
bool has_extra_parts(const url::Url& address) {
    return !address.host || !address.username.empty() || !address.password.empty() ||
           address.query || address.fragment;
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// Expects a path already rid of trailing slashes; "/v1/messages/" would not match otherwise.
bool ends_with_endpoint(std::string_view path) {
    for (std::string_view suffix : endpoint_suffixes) {
        if (path.ends_with(suffix)) return true;
    }
    return false;
}

bool is_key_character(char32_t code_point) {
    return !is_white_space(code_point) && !is_control(code_point);
}

}  // namespace

Result<std::string> check_api_key(std::string_view api_key) {
    std::string_view key = trim_white_space(api_key);
    if (key.empty() || key.size() > max_key_bytes) return fail(std::string(invalid_key_message));
    // The loop header has no step because next_code_point moves position itself; when it returns
    // false, the key is refused.
    for (std::size_t position = 0; position < key.size();) {
        char32_t code_point = 0;
        if (!next_code_point(key, position, code_point) || !is_key_character(code_point)) {
            return fail(std::string(invalid_key_message));
        }
    }
    return std::string(key);
}

Result<std::string> normalize_root(std::string_view base_url) {
    auto parsed = url::parse(trim_white_space(base_url));
    if (!parsed) return fail(std::string(invalid_address_message));
    url::Url& address = *parsed;
    if (!uses_allowed_scheme(address)) return fail(std::string(insecure_scheme_message));
    if (has_extra_parts(address)) return fail(std::string(extra_parts_message));
    std::string_view path = without_trailing_slashes(address.path);
    if (path.ends_with("/v1")) path.remove_suffix(3);
    // Checked after "/v1" goes, so that no root ends in an endpoint path: a root is read back
    // by this rule and written into clients that append their own endpoint to it.
    if (ends_with_endpoint(without_trailing_slashes(path))) {
        return fail(std::string(endpoint_path_message));
    }
    // The path of a special URL is never empty: "" stands for "/", and the
    // trailing slash goes again below.
    address.path = path.empty() ? "/" : std::string(path);
    std::string root = url::serialize(address);
    root.resize(without_trailing_slashes(root).size());
    return root;
}

Result<CheckedInput> check_input(std::string_view api_key, std::string_view base_url) {
    auto key = check_api_key(api_key);
    if (!key) return fail(key.error());
    auto root = normalize_root(base_url);
    if (!root) return fail(root.error());
    return CheckedInput{std::move(*key), std::move(*root)};
}

}  // namespace ferrolink::models
