#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

// Helpers shared by the parts of the URL parser; not part of the module's face.
namespace ferrolink::url::detail {

inline constexpr std::string_view missing_scheme_message = "URL 不完整：缺少协议";
inline constexpr std::string_view missing_host_message = "URL 不完整：缺少主机";
inline constexpr std::string_view invalid_host_message = "URL 的主机无效";
inline constexpr std::string_view invalid_port_message = "URL 的端口无效";

/// URL Standard: the percent-encode sets that the parser uses.
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

/// Appends `byte`, percent-encoded when it is in `set` or not ASCII. Encoding a
/// code point's UTF-8 bytes one by one is the standard's UTF-8 percent-encode.
void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set);
void percent_encode(std::string& out, std::string_view text, EncodeSet set);
std::string percent_decode(std::string_view text);

bool is_ascii(std::string_view text);
bool is_valid_utf8(std::string_view text);
/// Every ill-formed UTF-8 sequence becomes U+FFFD, as text from a browser would be.
std::string replace_invalid_utf8(std::string_view text);

inline bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
void ascii_lowercase(std::string& text);

/// URL Standard: forbidden host and domain code points (only ASCII ones exist).
bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

/// URL Standard: host parser. Answers the serialised host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace ferrolink::url::detail
