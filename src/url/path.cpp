/*
 * Tells drive letters and dot segments apart from ordinary path text, including dots written as
 * "%2e", for the parser's path and file states.
 */
#include "url/detail.h"

namespace ferrolink::url::detail {

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    return text.size() == 2 || text[2] == '/' || text[2] == '\\' || text[2] == '?' ||
           text[2] == '#';
}

bool is_single_dot_segment(std::string_view text) {
    return text == "." || equals_ignoring_ascii_case(text, "%2e");
}

bool is_double_dot_segment(std::string_view text) {
    return text == ".." || equals_ignoring_ascii_case(text, ".%2e") ||
           equals_ignoring_ascii_case(text, "%2e.") || equals_ignoring_ascii_case(text, "%2e%2e");
}

std::string_view first_segment(std::string_view path) {
    // The path is taken to begin with a slash, which is skipped: "/C:/a" gives "C:". Without a
    // second slash the count is huge and substr() cuts it to the end.
    if (path.empty()) return {};
    return path.substr(1, path.find('/', 1) - 1);
}

}  // namespace ferrolink::url::detail
