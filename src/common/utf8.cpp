/*
 * Checks, decodes, repairs and encodes UTF-8 without keeping state between calls. What counts as
 * well formed is decided in decode_utf8_step alone; first_invalid_utf8 and to_valid_utf8 walk a
 * text with it and differ in what they do at a bad byte. The validating walk skips ASCII in blocks
 * of 32 and 8 bytes first, which changes its speed but not its answer. append_utf8 goes the other
 * way, from code point to bytes.
 */
#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace ferrolink {

namespace {

// Files and catalogs are mostly ASCII: eight bytes are checked at once.
std::uint64_t word_at(const char* at) {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, since `at` may have any alignment.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The top bit of each byte, which ASCII leaves clear. All eight bytes are alike, so byte order
// does not matter.
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

bool eight_ascii_bytes(const char* at) {
    return (word_at(at) & high_bits) == 0;
}

// Four words tested at once: the text between two non-ASCII characters of a
// settings file is mostly longer than one word.
bool thirty_two_ascii_bytes(const char* at) {
    // Reads 32 bytes without a bounds check: the caller must know that they are there.
    return ((word_at(at) | word_at(at + 8) | word_at(at + 16) | word_at(at + 24)) & high_bits) == 0;
}

}  // namespace

Utf8Step decode_utf8_step(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead <= 0x7F) return {lead, 1, true};
    std::size_t needed = 0;
    char32_t value = 0;
    // The range allowed for the next byte, narrowed below for four leads: E0 and F0 would
    // otherwise admit overlong forms, ED surrogates, and F4 values past U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence.
        return {0, 1, false};
    }
    // Only the second byte has a narrower range; the rest are plain continuations.
    for (std::size_t seen = 1; seen <= needed; ++seen) {
        if (at + seen >= text.size() || byte(at + seen) < lo || byte(at + seen) > hi) {
            // `seen` counts the lead and the continuations accepted so far: E2 82 41 fails at 41
            // with length 2.
            return {0, seen, false};
        }
        // Six bits per continuation: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(at + seen) & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {value, needed + 1, true};
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text.size() - at >= 32 && thirty_two_ascii_bytes(text.data() + at)) {
            at += 32;
            continue;
        }
        if (text.size() - at >= 8 && eight_ascii_bytes(text.data() + at)) {
            at += 8;
            continue;
        }
        const Utf8Step step = decode_utf8_step(text, at);
        // Answers where the sequence starts, not the byte that broke it: "a" followed by E2 82 41
        // gives 1.
        if (!step.valid) return at;
        at += step.length;
    }
    return std::nullopt;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8_step(text, at);
        if (step.valid) {
            out.append(text.substr(at, step.length));
            at += step.length;
        } else {
            out += "\xEF\xBF\xBD";
            // One byte, not `step.length`, so that a truncated E2 82 becomes two U+FFFD.
            ++at;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace ferrolink
