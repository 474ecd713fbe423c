/*
 * Looks schemes up in one table that says both which are special and what their default port is.
 * Names are compared exactly, so callers pass them in lower case.
 */
#include <array>
#include <utility>

#include "url/detail.h"

namespace ferrolink::url::detail {

namespace {

constexpr std::array<std::pair<std::string_view, std::optional<std::uint16_t>>, 6> special_schemes =
    {{
        {"ftp", 21},
        {"file", std::nullopt},
        {"http", 80},
        {"https", 443},
        {"ws", 80},
        {"wss", 443},
    }};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& [name, port] : special_schemes) {
        if (name == scheme) return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& [name, port] : special_schemes) {
        if (name == scheme) return port;
    }
    // An unknown scheme gets the same answer as "file", which is special but has no port.
    return std::nullopt;
}

}  // namespace ferrolink::url::detail
