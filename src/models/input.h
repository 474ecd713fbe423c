#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ferrolink::models {

/// The API key as the station receives it: trimmed of Unicode White_Space, 1 to
/// 4096 bytes of UTF-8, with no white space or control character inside.
Result<std::string> check_api_key(std::string_view api_key);

/// The station's API root from the address the user typed: an https URL (http
/// only for this machine) without credentials, query or fragment, whose path
/// loses its trailing slashes and one final "/v1".
/// Example: "HTTPS://Relay.example:443/api/v1/" gives "https://relay.example/api".
Result<std::string> normalize_root(std::string_view base_url);

/// What the user typed on the key step, checked: the key first, then the address.
struct CheckedInput {
    std::string api_key;
    std::string root;
};
Result<CheckedInput> check_input(std::string_view api_key, std::string_view base_url);

}  // namespace ferrolink::models
