#pragma once

// The pieces of UTS #46 (Unicode IDNA Compatibility Processing) behind
// url::domain_to_ascii; not part of the module's face.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ferrolink::url::detail {

/// UTS #46 section 5: what the IDNA mapping table says about a code point.
enum class IdnaStatus : std::uint8_t { valid, mapped, deviation, ignored, disallowed };

/// The code points from `first` up to the next range's first share a status, and
/// when mapped one mapping: idna_mappings.substr(mapping_offset, mapping_size).
struct IdnaRange {
    char32_t first;
    IdnaStatus status;
    std::uint16_t mapping_offset;
    std::uint8_t mapping_size;
};

/// Generated at build time from the mapping table in data/tr46 (generate_idna_table.cpp):
/// every code point from U+0000 to U+10FFFF, in order.
extern const std::span<const IdnaRange> idna_ranges;
extern const std::u32string_view idna_mappings;

struct IdnaEntry {
    IdnaStatus status;
    std::u32string_view mapping;
};
IdnaEntry idna_entry(char32_t c);

/// RFC 3492: the code points of a label written after "xn--", and back; none when the
/// text is not Punycode or a number overflows.
std::optional<std::u32string> punycode_decode(std::string_view input);
std::optional<std::string> punycode_encode(std::u32string_view input);

/// UTS #46 section 4.1, criteria 8 and 9: RFC 5892's CONTEXTJ rules for U+200C and
/// U+200D, and RFC 5893's bidi rule for a label of a domain that holds right-to-left text.
bool meets_joiner_rules(std::u32string_view label);
bool holds_right_to_left(std::u32string_view label);
bool meets_bidi_rule(std::u32string_view label);

}  // namespace ferrolink::url::detail
