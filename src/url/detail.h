#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/result.h"

// Helpers shared by the parts of the URL parser; not part of the module's face.
namespace ferrolink::url::detail {

inline constexpr std::string_view missing_scheme_message = "URL 不完整：缺少协议";
inline constexpr std::string_view missing_host_message = "URL 不完整：缺少主机";
inline constexpr std::string_view invalid_host_message = "URL 的主机无效";
inline constexpr std::string_view invalid_port_message = "URL 的端口无效";

/// URL Standard: special schemes (http, https, ws, wss, ftp and file) and their
/// default ports (file has none).
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

/// URL Standard: the percent-encode sets that the parser uses.
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

/// Appends `byte`, percent-encoded when it is in `set` or not ASCII. Encoding a
/// code point's UTF-8 bytes one by one is the standard's UTF-8 percent-encode.
void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set);
void percent_encode(std::string& out, std::string_view text, EncodeSet set);
std::string percent_decode(std::string_view text);

bool is_ascii(std::string_view text);
/// Encoding Standard: UTF-8 decode with replacement. Each maximal subpart of an
/// ill-formed sequence becomes one U+FFFD, as text from a browser would be.
std::string replace_invalid_utf8(std::string_view text);

constexpr bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// URL Standard: forbidden host and domain code points (only ASCII ones exist).
/// One table, as the host parsers look at every byte of a host.
inline constexpr std::uint8_t forbidden_host_bit = 1, forbidden_domain_bit = 2;
inline constexpr std::array<std::uint8_t, 256> host_code_point_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
        classes[static_cast<unsigned char>(c)] = forbidden_host_bit | forbidden_domain_bit;
    }
    for (int c = 0; c <= 0x1f; ++c) classes[c] |= forbidden_domain_bit;
    classes['%'] |= forbidden_domain_bit;
    classes[0x7f] |= forbidden_domain_bit;
    return classes;
}();
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    return host_code_point_classes[c] & forbidden_host_bit;
}
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    return host_code_point_classes[c] & forbidden_domain_bit;
}

/// Basic URL parser steps 1 to 3: without leading and trailing C0 controls and
/// spaces, and without any tab or newline. Ill-formed UTF-8 becomes U+FFFD, as the
/// input would be as a scalar value string. Returns a view of `input` whenever
/// that is enough, else of `storage`.
std::string_view clean_input(std::string_view input, std::string& storage);

/// URL Standard: Windows drive letters and single- and double-dot URL path segments.
bool is_windows_drive_letter(std::string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);
bool starts_with_windows_drive_letter(std::string_view text);
bool is_single_dot_segment(std::string_view text);
bool is_double_dot_segment(std::string_view text);
/// The first segment of a path list serialised as "/a/b".
std::string_view first_segment(std::string_view path);

/// URL Standard: host parser. Answers the serialised host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace ferrolink::url::detail
