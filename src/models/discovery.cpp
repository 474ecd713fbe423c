#include "models/discovery.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/unicode_text.h"
#include "models/catalog_index.h"
#include "models/input.h"

namespace ferrolink::models {

namespace {

constexpr std::string_view codex_query = "?client_version=0.162.0";
// Models are taken from the first elements of a catalog's lists only, so the
// reading builds no further: the rest of a long list is checked, never kept.
constexpr std::size_t max_examined_elements = 5000;
constexpr std::size_t max_text_bytes = 200;
// Every container or string of a document takes some 50 bytes of memory however
// small its text: 2 MiB of "[]" would hold 700,000 of them, some 40 MB, which
// also take longer to build and free than a discovery may. A catalog of 5000
// models with 40 strings and containers each stays within this; a document
// holding more is too large, like a body over the size cap.
constexpr std::size_t max_document_values = 200'000;
constexpr std::string_view catalog_too_large = "模型目录过大，配置尚未写入。";

bool is_usable_text(std::string_view text) {
    return !text.empty() && text.size() <= max_text_bytes && !detail::has_control_character(text);
}

// The list the models are read from: "data" when present, else "models".
const Json* model_list(const Json& catalog) {
    if (!catalog.is_object()) return nullptr;
    auto list = catalog.find("data");
    if (list == catalog.end()) list = catalog.find("models");
    if (list == catalog.end() || !list->is_array()) return nullptr;
    return &*list;
}

std::string display_name(const Json& element, const std::string& id) {
    auto name = element.find("display_name");
    if (name == element.end()) name = element.find("name");
    if (name == element.end() || !name->is_string()) return id;
    const auto& text = name->get_ref<const std::string&>();
    return is_usable_text(text) ? text : id;
}

struct Offered {
    std::vector<ModelChoice> choices;
    /// Elements that name their model by a number, a list or anything else but text.
    std::size_t non_text_ids = 0;
};

// Each model once, named by the first element that offers it.
Offered offered_models(const Json& catalog) {
    const Json* list = model_list(catalog);
    if (list == nullptr) return {};
    Offered offered;
    std::unordered_set<std::string_view> seen;
    const std::size_t examined = std::min(list->size(), max_examined_elements);
    for (std::size_t i = 0; i < examined; ++i) {
        const Json& element = (*list)[i];
        const Json* member = detail::identifier_member(element);
        if (member == nullptr) continue;
        if (!member->is_string()) {
            ++offered.non_text_ids;
            continue;
        }
        const std::string_view trimmed = trim_white_space(member->get_ref<const std::string&>());
        if (!is_usable_text(trimmed) || !seen.insert(trimmed).second) continue;
        std::string model(trimmed);
        std::string name = display_name(element, model);
        offered.choices.push_back({std::move(model), std::move(name)});
    }
    return offered;
}

// What the user should hear of the catalog though the discovery succeeds.
std::vector<std::string> catalog_warnings(const Offered& offered) {
    std::vector<std::string> warnings;
    if (offered.non_text_ids > 0) {
        warnings.push_back("已忽略 " + std::to_string(offered.non_text_ids) +
                           " 个不是字符串的模型 id。");
    }
    return warnings;
}

std::vector<std::string> ids_of(const std::vector<ModelChoice>& models) {
    std::vector<std::string> ids;
    ids.reserve(models.size());
    for (const ModelChoice& model : models) ids.push_back(model.id);
    return ids;
}

std::string_view request_failure_message(http::Failure failure) {
    switch (failure) {
        case http::Failure::TimedOut:
            return "连接超时，请检查网络和 API 地址。";
        case http::Failure::HeadersTooLarge:
            return "中转站返回的响应头过大，无法读取，配置尚未写入。";
        case http::Failure::BodyTooLarge:
            return catalog_too_large;
        case http::Failure::BodyUnreadable:
            return "读取模型目录失败，请重试。";
        case http::Failure::Cancelled:
            return discovery_cancelled_message;
        case http::Failure::SetupFailed:
        case http::Failure::Unreachable:
            break;
    }
    return "无法连接 API，请检查网络、证书和 API 地址。";
}

Result<void> check_status(long status) {
    if (status >= 200 && status <= 299) return {};
    switch (status) {
        case 401:
            return fail("密钥未通过验证，请检查是否复制完整。");
        case 403:
            return fail("此密钥没有访问权限，请检查分组、有效期或账户状态。");
        case 404:
        case 405:
            return fail("此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。");
        case 429:
            return fail("请求过于频繁或额度受限，请稍后重试。");
        default:
            return fail("模型目录暂时不可用（HTTP " + std::to_string(status) +
                        "），配置尚未写入。");
    }
}

// Stations that do not know the query parameter answer one of these.
bool refuses_query(long status) {
    constexpr std::array<long, 4> statuses = {400, 404, 405, 422};
    return std::ranges::find(statuses, status) != statuses.end();
}

// A station's catalog, or why it cannot be read.
Result<Json> read_catalog(std::string_view body) {
    // A number no double holds, as an id or anywhere else, does not spoil the catalog:
    // such an id is counted as one that is not text.
    JsonSyntax syntax = outside_json_syntax;
    syntax.huge_numbers = true;
    auto reading =
        read_json(body, syntax,
                  {.max_values = max_document_values, .kept_list_elements = max_examined_elements});
    if (reading) return std::move(reading->value);
    if (reading.error().too_large) return fail(std::string(catalog_too_large));
    return fail("API 返回的模型目录不是有效 JSON。");
}

Result<Json> fetch_catalog(http::Client& client, Client kind, const std::string& root,
                           const std::string& api_key) {
    const std::string url = root + "/v1/models";
    const bool codex = is_codex_family(kind);
    auto response = client.get(codex ? url + std::string(codex_query) : url, api_key);
    if (codex && response && refuses_query(response->status)) response = client.get(url, api_key);
    if (!response) return fail(std::string(request_failure_message(response.error())));
    if (auto status = check_status(response->status); !status) return fail(status.error());
    return read_catalog(response->body);
}

// Never fails the discovery: a station without a valid document counts as unverified.
// Only the verdicts on the catalog's models are kept.
capabilities::RouteCapabilities fetch_capabilities(http::Client& client, const std::string& root,
                                                   const std::string& api_key,
                                                   const std::vector<std::string>& offered) {
    auto response = client.get(root + "/v1/brennic/connect", api_key);
    if (!response || response->status < 200 || response->status > 299)
        return capabilities::unverified();
    return capabilities::parse(response->body, offered).value_or(capabilities::unverified());
}

// Either the typed key, and whether to keep it, or the request to use the kept one;
// a member of the other form is left untaken and refused as unknown.
Result<void> read_key_source(ObjectReader& reader, DiscoveryInput& input) {
    if (reader.has("useSavedKey")) {
        auto saved = reader.boolean("useSavedKey");
        if (!saved) return fail(saved.error());
        if (*saved) {
            input.key_source = KeySource::Saved;
            return {};
        }
    }
    auto api_key = reader.string("apiKey");
    if (!api_key) return fail(api_key.error());
    input.api_key = std::move(*api_key);
    if (reader.has("rememberKey")) {
        auto remember = reader.boolean("rememberKey");
        if (!remember) return fail(remember.error());
        input.remember_key = *remember;
    }
    return {};
}

}  // namespace

Result<DiscoveryInput> DiscoveryInput::decode(const Json& value, std::string where) {
    auto reader = ObjectReader::open(value, std::move(where));
    if (!reader) return fail(reader.error());
    auto client = reader->enumeration("client", client_from_wire);
    if (!client) return fail(client.error());
    DiscoveryInput input{.client = *client, .api_key = {}, .base_url = {}};
    if (auto key = read_key_source(*reader, input); !key) return fail(key.error());
    auto base_url = reader->string("baseUrl");
    if (!base_url) return fail(base_url.error());
    if (reader->has("readClientFiles")) {
        auto read_files = reader->boolean("readClientFiles");
        if (!read_files) return fail(read_files.error());
        input.read_client_files = *read_files;
    }
    if (auto finished = reader->finish(); !finished) return fail(finished.error());
    input.base_url = std::move(*base_url);
    return input;
}

std::vector<std::string> catalog_models(const Json& catalog) {
    return ids_of(offered_models(catalog).choices);
}

Result<Discovered> discover(const DiscoveryInput& input, const http::Options& options) {
    auto checked = check_input(input.api_key, input.base_url);
    if (!checked) return fail(checked.error());
    auto client = http::Client::create(options);
    if (!client) return fail("无法初始化网络连接。");
    auto catalog = fetch_catalog(*client, input.client, checked->root, checked->api_key);
    if (!catalog) return fail(catalog.error());
    Offered offered = offered_models(*catalog);
    capabilities::RouteCapabilities capabilities;
    if (!is_codex_family(input.client)) {
        capabilities =
            fetch_capabilities(*client, checked->root, checked->api_key, ids_of(offered.choices));
    }
    if (offered.choices.empty()) return fail("密钥返回的模型目录为空，请检查分组是否有可用模型。");
    std::vector<std::string> warnings = catalog_warnings(offered);
    return Discovered{.client = input.client,
                      .api_key = std::move(checked->api_key),
                      .root = std::move(checked->root),
                      .models = std::move(offered.choices),
                      .raw_catalog = std::move(*catalog),
                      .capabilities = std::move(capabilities),
                      .warnings = std::move(warnings)};
}

}  // namespace ferrolink::models
