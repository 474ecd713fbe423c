#include <idn2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "url/detail.h"
#include "url/url.h"

namespace ferrolink::url {

namespace {

using detail::invalid_host_message;

struct Idn2Free {
    void operator()(std::uint8_t* text) const { idn2_free(text); }
};

struct Idn2Result {
    int status;
    std::string ascii;
};

Idn2Result idn2_lookup(const std::string& label, int flags) {
    std::uint8_t* output = nullptr;
    int status =
        idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()), &output, flags);
    std::unique_ptr<std::uint8_t, Idn2Free> owned(output);
    if (status != IDN2_OK) return {status, {}};
    return {status, reinterpret_cast<const char*>(output)};
}

// The code points that transitional processing would map away (ß, ς, ZWNJ, ZWJ).
bool has_deviation(std::string_view label) {
    for (std::string_view deviation : {"\xC3\x9F", "\xCF\x82", "\xE2\x80\x8C", "\xE2\x80\x8D"}) {
        if (label.find(deviation) != std::string_view::npos) return true;
    }
    return false;
}

// Unicode 15.1 maps the capital sharp s (U+1E9E) to "ß" (U+00DF) rather than "ss".
std::string with_sharp_s_mapped(std::string_view label) {
    static constexpr std::string_view capital = "\xE1\xBA\x9E", small = "\xC3\x9F";
    std::string out(label);
    for (std::size_t at = out.find(capital); at != std::string::npos; at = out.find(capital, at)) {
        out.replace(at, capital.size(), small);
    }
    return out;
}

// Whether a code point of the label lies in a block of right-to-left scripts
// (Hebrew, Arabic, Syriac and their neighbours, their presentation forms, and the
// right-to-left blocks of the supplementary planes). Coarse on purpose: it only
// decides whether a label may skip libidn2's bidi check, see label_to_ascii.
bool may_hold_right_to_left(std::string_view label) {
    for (std::size_t i = 0; i < label.size();) {
        auto lead = static_cast<unsigned char>(label[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t code_point = length == 1 ? lead : lead & (0xff >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < label.size(); ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(label[i + k]) & 0x3f);
        }
        if ((code_point >= 0x0590 && code_point <= 0x08ff) ||
            (code_point >= 0xfb1d && code_point <= 0xfdff) ||
            (code_point >= 0xfe70 && code_point <= 0xfeff) ||
            (code_point >= 0x10800 && code_point <= 0x10fff) ||
            (code_point >= 0x1e800 && code_point <= 0x1efff)) {
            return true;
        }
        i += length;
    }
    return false;
}

// UTS #46 ToASCII of one label that holds non-ASCII code points, through libidn2.
//
// libidn2 2.3 implements UTS #46 on top of IDNA2008, with older Unicode data. It
// refuses code points that IDNA2008 disallows or restricts to a context although
// UTS #46 keeps them valid: symbols such as "☃", "♥", "†", "‧" and a lone "·".
// For those the label is run again with transitional processing, which skips the
// IDNA2008 tests and gives the same answer as non-transitional processing as long
// as the label holds none of the four deviation code points; a label that may be
// right-to-left is not retried, because the retry would skip the bidi rule too.
// What still differs from the URL Standard (CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength false, Unicode 15.1 or later):
// - the hyphen rules are enforced: "--" in the third and fourth place, or a "-"
//   at the start or the end of the label, is refused ("a†--", "-†");
// - a label longer than 63 bytes once encoded is refused;
// - the mapping table predates Unicode 15.1: U+180E and U+206B are refused
//   instead of ignored, and "Ӏ" (U+04C0) and U+2F868 are refused instead of
//   mapped. Its mapping of "ẞ" to "ss" would name another host without any
//   error, so that one mapping is brought up to date before the call;
// - the RFC 5893 bidi rule is checked label by label, not across the domain.
// Labels made of ASCII only never come here (see labels_to_ascii), which keeps
// the first two differences away from every ASCII host.
Result<std::string> label_to_ascii(std::string_view label) {
    std::string input = with_sharp_s_mapped(label);
    Idn2Result result = idn2_lookup(input, IDN2_NONTRANSITIONAL);
    bool refused_by_idna2008 = result.status == IDN2_DISALLOWED || result.status == IDN2_CONTEXTO ||
                               result.status == IDN2_CONTEXTO_NO_RULE;
    if (refused_by_idna2008 && !has_deviation(input) && !may_hold_right_to_left(input)) {
        result = idn2_lookup(input, IDN2_TRANSITIONAL);
    }
    if (result.status != IDN2_OK) return fail(std::string(invalid_host_message));
    return std::move(result.ascii);
}

// Runs UTS #46 label by label: an ASCII label is only lower-cased, exactly as the
// URL Standard treats a domain that is ASCII as a whole.
Result<std::string> labels_to_ascii(std::string_view domain) {
    std::string result;
    result.reserve(domain.size() + 16);
    for (std::size_t start = 0;;) {
        std::size_t dot = domain.find('.', start);
        std::string_view label = domain.substr(start, dot - start);
        if (detail::is_ascii(label)) {
            for (char c : label) result.push_back(detail::ascii_lower(c));
        } else {
            auto ascii = label_to_ascii(label);
            if (!ascii) return ascii;
            result += *ascii;
        }
        if (dot == std::string_view::npos) return result;
        result.push_back('.');
        start = dot + 1;
    }
}

// Domain to ASCII steps 3 and 4.
Result<std::string> checked_domain(std::string ascii) {
    bool forbidden = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c));
    });
    if (ascii.empty() || forbidden) return fail(std::string(invalid_host_message));
    return ascii;
}

// The usual case, an ASCII domain, in one pass: lower-cased (as labels_to_ascii
// would) and checked as checked_domain would. None when the domain is not ASCII.
std::optional<Result<std::string>> ascii_domain_to_ascii(std::string_view domain) {
    std::string ascii(domain.size(), '\0');
    std::uint8_t classes = 0;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        auto c = static_cast<unsigned char>(domain[i]);
        if (c >= 0x80) return std::nullopt;
        classes |= detail::host_code_point_classes[c];
        ascii[i] = detail::ascii_lower(static_cast<char>(c));
    }
    if (ascii.empty() || (classes & detail::forbidden_domain_bit)) {
        return fail(std::string(invalid_host_message));
    }
    return ascii;
}

}  // namespace

// URL Standard: domain to ASCII, with beStrict false. Ill-formed UTF-8 would
// decode to U+FFFD, which UTS #46 disallows.
Result<std::string> domain_to_ascii(std::string_view domain) {
    if (auto ascii = ascii_domain_to_ascii(domain)) return std::move(*ascii);
    if (!detail::is_valid_utf8(domain)) return fail(std::string(invalid_host_message));
    auto ascii = labels_to_ascii(domain);
    if (!ascii) return ascii;
    return checked_domain(std::move(*ascii));
}

}  // namespace ferrolink::url
