#include "url/idna.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/utf8.h"
#include "url/detail.h"
#include "url/url.h"

namespace ferrolink::url {

namespace {

using detail::IdnaStatus;
using detail::invalid_host_message;

// Well-formed UTF-8 (checked before) as code points.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_step(text, i);
        out.push_back(step.code_point);
        i += step.length;
    }
    return out;
}

std::optional<std::u16string> to_utf16(std::u32string_view text) {
    std::u16string out(text.size() * 2, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF32(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                   reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()),
                   &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::u32string> to_utf32(std::u16string_view text) {
    std::u32string out(text.size(), U'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), &length,
                 reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                 &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

const UNormalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// Unicode Normalization Form C, by ICU; none when ICU cannot work.
std::optional<std::u32string> to_nfc(std::u32string_view text) {
    const UNormalizer2* normalizer = nfc();
    auto utf16 = to_utf16(text);
    if (!normalizer || !utf16) return std::nullopt;
    const auto* source = reinterpret_cast<const UChar*>(utf16->data());
    const auto length = static_cast<int32_t>(utf16->size());
    UErrorCode status = U_ZERO_ERROR;
    if (unorm2_quickCheck(normalizer, source, length, &status) == UNORM_YES && U_SUCCESS(status)) {
        return std::u32string(text);
    }
    // Composition mostly shortens a text; a longer result is asked for again at its size.
    std::u16string normal(utf16->size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t written =
            unorm2_normalize(normalizer, source, length, reinterpret_cast<UChar*>(normal.data()),
                             static_cast<int32_t>(normal.size()), &status);
        normal.resize(static_cast<std::size_t>(written));
        if (U_SUCCESS(status)) return to_utf32(normal);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    return std::nullopt;
}

// UTS #46 section 4, step 1 (Map), non-transitional: a deviation stays as it is. A
// disallowed code point is an error, which fails ToASCII whatever follows.
std::optional<std::u32string> map_code_points(std::u32string_view domain) {
    std::u32string out;
    out.reserve(domain.size());
    for (char32_t c : domain) {
        const detail::IdnaEntry entry = detail::idna_entry(c);
        switch (entry.status) {
            case IdnaStatus::valid:
            case IdnaStatus::deviation:
                out.push_back(c);
                break;
            case IdnaStatus::mapped:
                out += entry.mapping;
                break;
            case IdnaStatus::ignored:
                break;
            case IdnaStatus::disallowed:
                return std::nullopt;
        }
    }
    return out;
}

bool is_mark(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool is_nfc(std::u32string_view label) {
    auto normal = to_nfc(label);
    return normal && *normal == label;
}

// UTS #46 section 4.1, the validity criteria, with CheckHyphens and UseSTD3ASCIIRules
// false and non-transitional processing; criterion 9 (bidi) needs the whole domain and
// is checked by the caller.
bool is_valid_label(std::u32string_view label, bool from_punycode) {
    if (label.empty()) return true;
    // 1. NFC, which the mapping step gave every label that was not Punycode.
    if (from_punycode && !is_nfc(label)) return false;
    // 4. Without the hyphen checks a label must not begin with "xn--" (once decoded).
    if (label.starts_with(U"xn--")) return false;
    // 5. No full stop; 6. no combining mark first.
    if (label.find(U'.') != std::u32string_view::npos || is_mark(label.front())) return false;
    // 7. Only valid and deviation code points.
    const bool statuses_allowed = std::ranges::all_of(label, [](char32_t c) {
        const IdnaStatus status = detail::idna_entry(c).status;
        return status == IdnaStatus::valid || status == IdnaStatus::deviation;
    });
    // 8. CheckJoiners.
    return statuses_allowed && detail::meets_joiner_rules(label);
}

bool is_ascii(std::u32string_view label) {
    return std::ranges::all_of(label, [](char32_t c) { return c < 0x80; });
}

// UTS #46 section 4, step 4: a label in Punycode is decoded and must hold what the
// mapping step would have kept; any other label is checked as it is.
std::optional<std::u32string> converted_label(std::u32string_view label) {
    if (!label.starts_with(U"xn--")) {
        if (!is_valid_label(label, false)) return std::nullopt;
        return std::u32string(label);
    }
    if (!is_ascii(label)) return std::nullopt;
    std::string ascii(label.begin() + 4, label.end());
    auto decoded = detail::punycode_decode(ascii);
    if (!decoded || decoded->empty() || is_ascii(*decoded) || !is_valid_label(*decoded, true)) {
        return std::nullopt;
    }
    return decoded;
}

// UTS #46 section 4 (Processing), steps 1 to 4, and 4.1 criterion 9: the labels, or none
// when an error was recorded.
std::optional<std::vector<std::u32string>> process(std::string_view domain) {
    auto mapped = map_code_points(decode_utf8(domain));
    if (!mapped) return std::nullopt;
    auto normal = to_nfc(*mapped);
    if (!normal) return std::nullopt;
    std::vector<std::u32string> labels;
    bool bidi_domain = false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = normal->find(U'.', start);
        auto label = converted_label(std::u32string_view(*normal).substr(start, dot - start));
        if (!label) return std::nullopt;
        bidi_domain |= detail::holds_right_to_left(*label);
        labels.push_back(std::move(*label));
        if (dot == std::u32string::npos) break;
        start = dot + 1;
    }
    if (bidi_domain) {
        for (const auto& label : labels) {
            if (!label.empty() && !detail::meets_bidi_rule(label)) return std::nullopt;
        }
    }
    return labels;
}

// UTS #46 section 4.2 (ToASCII) with VerifyDnsLength false: labels that are not ASCII
// become "xn--" and their Punycode.
Result<std::string> to_ascii(std::string_view domain) {
    auto labels = process(domain);
    if (!labels) return fail(std::string(invalid_host_message));
    std::string result;
    for (std::size_t i = 0; i < labels->size(); ++i) {
        const std::u32string& label = (*labels)[i];
        if (i > 0) result.push_back('.');
        if (is_ascii(label)) {
            for (char32_t c : label) result.push_back(static_cast<char>(c));
            continue;
        }
        auto encoded = detail::punycode_encode(label);
        if (!encoded) return fail(std::string(invalid_host_message));
        result += "xn--" + *encoded;
    }
    return result;
}

// Domain to ASCII steps 3 and 4.
Result<std::string> checked_domain(std::string ascii) {
    bool forbidden = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c));
    });
    if (ascii.empty() || forbidden) return fail(std::string(invalid_host_message));
    return ascii;
}

// The usual case, an ASCII domain, in one pass: lower-cased, as the URL Standard
// treats a domain that is ASCII as a whole, and checked as checked_domain would.
// None when the domain is not ASCII.
std::optional<Result<std::string>> ascii_domain_to_ascii(std::string_view domain) {
    std::string ascii(domain.size(), '\0');
    std::uint8_t classes = 0;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        auto c = static_cast<unsigned char>(domain[i]);
        if (c >= 0x80) return std::nullopt;
        classes |= detail::host_code_point_classes[c];
        ascii[i] = ascii_lower(static_cast<char>(c));
    }
    if (ascii.empty() || (classes & detail::forbidden_domain_bit)) {
        return fail(std::string(invalid_host_message));
    }
    return ascii;
}

}  // namespace

namespace detail {

IdnaEntry idna_entry(char32_t c) {
    const auto next = std::ranges::upper_bound(idna_ranges, c, {}, &IdnaRange::first);
    const IdnaRange& range = *std::prev(next);
    return {range.status, idna_mappings.substr(range.mapping_offset, range.mapping_size)};
}

}  // namespace detail

// URL Standard: domain to ASCII, with beStrict false: UTS #46 ToASCII with CheckHyphens,
// UseSTD3ASCIIRules, Transitional_Processing, VerifyDnsLength and IgnoreInvalidPunycode
// false, CheckBidi and CheckJoiners true. Ill-formed UTF-8 would decode to U+FFFD, which
// UTS #46 disallows.
Result<std::string> domain_to_ascii(std::string_view domain) {
    if (auto ascii = ascii_domain_to_ascii(domain)) return std::move(*ascii);
    if (!is_valid_utf8(domain)) return fail(std::string(invalid_host_message));
    auto ascii = to_ascii(domain);
    if (!ascii) return ascii;
    return checked_domain(std::move(*ascii));
}

}  // namespace ferrolink::url
