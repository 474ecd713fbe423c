#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capabilities/capabilities.h"
#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "http/http.h"

namespace ferrolink::models {

/// Where the key of a discovery comes from.
enum class KeySource {
    /// Typed (or pasted) on the key step: `apiKey`.
    Typed,
    /// The key kept in the system keyring for the station (`useSavedKey`); the page never
    /// sees it, so whoever runs the discovery reads it and fills `api_key` in first.
    Saved,
};

/// What the user gave on the key step: the `input` argument of discover_models.
struct DiscoveryInput {
    Client client;
    std::string api_key;
    std::string base_url;
    KeySource key_source = KeySource::Typed;
    /// The user asked to keep a typed key for the station once the station accepts it.
    bool remember_key = false;
    /// Whether the models are also checked against the client's files (Codex's catalog on
    /// disk and models cache). A caller that has its models already and reviews them
    /// through the preview, which reads those files, asks for no second reading.
    bool read_client_files = true;

    /// Decodes {"client", "apiKey", "baseUrl"} strictly, where "apiKey" may be followed
    /// by "rememberKey": true, or be replaced by "useSavedKey": true, and "baseUrl" by
    /// "readClientFiles": false; `where` names the object in messages.
    static Result<DiscoveryInput> decode(const Json& value, std::string where);
};

/// One model offered to the user.
struct ModelChoice {
    /// As the station lists it, trimmed: 1 to 200 bytes, no control character.
    std::string id;
    /// The station's display name when usable, exactly as sent; otherwise the id.
    std::string name;

    bool operator==(const ModelChoice&) const = default;
};

/// Everything one successful discovery learnt.
struct Discovered {
    Client client;
    /// The checked key; kept in memory only and never sent back to the page.
    std::string api_key;
    std::string root;
    /// In catalog order, without duplicates, never empty.
    std::vector<ModelChoice> models;
    /// The station's catalog document, its "data" and "models" lists cut to their
    /// first 5000 elements (no model is taken from further on); the Codex model
    /// catalog is built from it.
    Json raw_catalog;
    capabilities::RouteCapabilities capabilities;
    /// What the user should hear of the catalog, such as the elements whose model id
    /// is not text and so were left out.
    std::vector<std::string> warnings = {};
    /// Why an import into `client` would refuse each model of `models`, in their order
    /// (nothing for a model it takes); filled by whoever knows the import's rules,
    /// empty until then.
    std::vector<std::optional<std::string>> refusals = {};
};

/// The answer of a discovery the user stopped (`http::Options::cancelled`), which no
/// network failure shares.
inline constexpr std::string_view discovery_cancelled_message = "已取消获取模型列表。";

/// Checks the input, fetches the station's model catalog (and, for Claude
/// clients, its route capabilities) and reads the models from it. `options`
/// sets the network limits; the defaults are the real ones.
Result<Discovered> discover(const DiscoveryInput& input, const http::Options& options = {});

/// The usable model identifiers of a catalog document, in order of first
/// appearance; empty when there are none. Only the first 5000 list elements count.
std::vector<std::string> catalog_models(const Json& catalog);

}  // namespace ferrolink::models
