#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ferrolink::url {

/// A URL record of the URL Standard (https://url.spec.whatwg.org/), with every
/// component already in its serialised form.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    /// The serialised host (an IPv6 address keeps its brackets); none for URLs
    /// such as "mailto:x" that have no host at all.
    std::optional<std::string> host;
    /// None when absent or equal to the scheme's default port.
    std::optional<std::uint16_t> port;
    /// The serialised path: "/a/b" for a list of segments, or the opaque path text.
    std::string path;
    bool has_opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

/// What the URL API's getters answer for a URL.
struct Components {
    std::string href;
    std::string protocol;
    std::string username;
    std::string password;
    std::string host;
    std::string hostname;
    std::string port;
    std::string pathname;
    std::string search;
    std::string hash;
};

/// The basic URL parser, resolving `input` against `base` when one is given.
/// Example: parse("HTTPS://Example.COM:443/a/../b") gives "https://example.com/b".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

/// The URL serializer.
std::string serialize(const Url& url);

Components components(const Url& url);

/// The URL Standard's domain to ASCII (UTS #46 non-transitional, not strict).
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace ferrolink::url
