#pragma once

#include <charconv>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#endif

namespace ferrolink {

/// std::from_chars for a double, in the "C" notation whatever the locale. libc++ 16 has
/// no floating-point from_chars; there strtod_l in the "C" locale stands in, with the same
/// answers: result_out_of_range for a value beyond the double range either way.
inline std::from_chars_result from_chars_double(const char* first, const char* last,
                                                double& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(first, last);  // strtod_l reads up to a NUL
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod_l(text.c_str(), &end, c_locale);
    const auto consumed = end - text.c_str();
    if (consumed == 0) return {first, std::errc::invalid_argument};
    value = parsed;
    return {first + consumed, errno == ERANGE ? std::errc::result_out_of_range : std::errc{}};
#endif
}

}  // namespace ferrolink
