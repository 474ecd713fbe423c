/*
 * Hashes text with OpenSSL's SHA-256 into lower-case hexadecimal, and reads the system clock as a
 * count of seconds or nanoseconds since 1970.
 */
#include <openssl/evp.h>

#include <array>
#include <chrono>

#include "storage/storage.h"

namespace ferrolink::storage {

std::string digest(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), hash.data(), &length, EVP_sha256(), nullptr);
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte goes first, so 0x4f adds "4" and then "f".
        hex += digits[hash[i] >> 4];
        hex += digits[hash[i] & 0xf];
    }
    return hex;
}

namespace {

template <class Unit>
std::int64_t since_1970() {
    auto count =
        std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A negative count is clamped, so callers can treat the result as non-negative.
    return count < 0 ? 0 : static_cast<std::int64_t>(count);
}

}  // namespace

std::int64_t now() {
    return since_1970<std::chrono::seconds>();
}

std::int64_t now_nanoseconds() {
    return since_1970<std::chrono::nanoseconds>();
}

}  // namespace ferrolink::storage
