/*
 * Puts a Url back together as text, whole in serialize() and split into separate strings in
 * components(), which takes its href from the former. Parts are copied as they stand, without any
 * encoding, so they have to be encoded already.
 */
#include "url/url.h"

namespace ferrolink::url {

// URL Standard: URL serializer.
std::string serialize(const Url& url) {
    std::string out;
    out.reserve(url.scheme.size() + url.path.size() + (url.host ? url.host->size() : 0) + 16);
    out += url.scheme;
    out += ':';
    if (url.host) {
        out += "//";
        // A password without a username still needs the "@" and gives ":p@".
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) {
                out += ':';
                out += url.password;
            }
            out += '@';
        }
        out += *url.host;
        if (url.port) {
            out += ':';
            out += std::to_string(*url.port);
        }
    } else if (!url.has_opaque_path && url.path.starts_with("//")) {
        // Keeps a path whose first segment is empty from reading as a host.
        out += "/.";
    }
    out += url.path;
    if (url.query) {
        out += '?';
        out += *url.query;
    }
    if (url.fragment) {
        out += '#';
        out += *url.fragment;
    }
    return out;
}

Components components(const Url& url) {
    Components result;
    result.href = serialize(url);
    result.protocol = url.scheme + ":";
    result.username = url.username;
    result.password = url.password;
    result.hostname = url.host.value_or("");
    result.port = url.port ? std::to_string(*url.port) : "";
    result.host = url.port ? result.hostname + ":" + result.port : result.hostname;
    result.pathname = url.path;
    if (url.query && !url.query->empty()) result.search = "?" + *url.query;
    if (url.fragment && !url.fragment->empty()) result.hash = "#" + *url.fragment;
    return result;
}

}  // namespace ferrolink::url
