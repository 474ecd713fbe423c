// RFC 3492: Punycode, the encoding of a label's code points as ASCII that IDNA
// writes after "xn--". Bootstring with the parameters of section 5.
#include <cstdint>
#include <limits>

#include "url/idna.h"

namespace ferrolink::url::detail {

namespace {

constexpr std::uint32_t base = 36, t_min = 1, t_max = 26, skew = 38, damp = 700;
constexpr std::uint32_t initial_bias = 72, initial_n = 0x80;
constexpr char delimiter = '-';
constexpr std::uint32_t max_value = std::numeric_limits<std::uint32_t>::max();

// Section 6.1: bias adaptation.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
    // The first delta is damped far more strongly, as it also covers the distance from 0x80 to the
    // first code point.
    delta = first_time ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    // Tested first because k - bias would wrap below zero. The result stays within 1 to 26: with a
    // bias of 72, k of 36 and 72 give 1 and 108 gives 26.
    if (k <= bias) return t_min;
    if (k >= bias + t_max) return t_max;
    return k - bias;
}

// Section 5: the digit values 0 to 35 are a-z then 0-9; decoding takes either case.
char encode_digit(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    return std::nullopt;
}

}  // namespace

// Section 6.2: decoding procedure. Fails on a non-basic code point before the last
// delimiter, a bad digit, a truncated number or an overflow.
std::optional<std::u32string> punycode_decode(std::string_view input) {
    std::u32string output;
    // The last hyphen counts, since the ASCII part before it may contain hyphens of its own.
    const std::size_t last_delimiter = input.rfind(delimiter);
    std::size_t in = 0;
    if (last_delimiter != std::string_view::npos) {
        for (char c : input.substr(0, last_delimiter)) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
            output.push_back(static_cast<unsigned char>(c));
        }
        in = last_delimiter + 1;
    }
    std::uint32_t n = initial_n, i = 0, bias = initial_bias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size()) return std::nullopt;
            const auto digit = decode_digit(input[in++]);
            // Dividing first keeps i + digit * w from wrapping around; the check on w below does
            // the same for its product.
            if (!digit || *digit > (max_value - i) / w) return std::nullopt;
            i += *digit * w;
            const std::uint32_t t = threshold(k, bias);
            // A digit below the threshold ends the number, so no separator is needed between
            // numbers.
            if (*digit < t) break;
            if (w > max_value / (base - t)) return std::nullopt;
            w *= base - t;
        }
        const auto points = static_cast<std::uint32_t>(output.size() + 1);
        bias = adapt(i - old_i, points, old_i == 0);
        if (i / points > max_value - n) return std::nullopt;
        // The number holds both the code point and its place. In "bcher-kva" the digits 10, 21 and
        // 0 give i = 10 + 21 * 35 = 745; with 6 points, n becomes 128 + 124 = 0xFC and i becomes
        // 1, which yields "bücher".
        n += i / points;
        i %= points;
        // Surrogates and values above 0x10FFFF are no characters, so they are refused before they
        // enter the output.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

// Section 6.3: encoding procedure. Fails only on an overflow, which a label of a
// realistic length never reaches.
std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string output;
    for (char32_t c : input) {
        if (c < 0x80) output.push_back(static_cast<char>(c));
    }
    const auto basic = static_cast<std::uint32_t>(output.size());
    std::uint32_t handled = basic;
    if (basic > 0) output.push_back(delimiter);
    std::uint32_t n = initial_n, delta = 0, bias = initial_bias;
    while (handled < input.size()) {
        char32_t m = std::numeric_limits<char32_t>::max();
        // Finds the smallest code point not yet written. There is one, because handled is still
        // below the input size.
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        if ((m - n) > (max_value - delta) / (handled + 1)) return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : input) {
            // Counts the smaller code points passed on the way to the next n; a result of 0 means
            // that the counter wrapped around.
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = base;; k += base) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) break;
                // This digit is at least t, which tells the decoder that more follow; the one
                // after the loop is below t. A delta of 745 with the initial bias gives 10, 21, 0,
                // that is "kva".
                output.push_back(encode_digit(t + (q - t) % (base - t)));
                q = (q - t) / (base - t);
            }
            output.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        // Every occurrence of n was written in this pass, so the next search starts above it.
        ++n;
    }
    return output;
}

}  // namespace ferrolink::url::detail
