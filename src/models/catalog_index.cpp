/*
 * Scans text for control characters and indexes a model list by identifier, going from an
 * element's member to its string to the index entry.
 */
#include "models/catalog_index.h"

#include "common/unicode_text.h"

namespace ferrolink::models::detail {

bool has_control_character(std::string_view text) {
    // The loop header has no step: a successful decode has to move position itself, and a failed
    // one skips a single byte.
    for (std::size_t position = 0; position < text.size();) {
        char32_t code_point = 0;
        if (!next_code_point(text, position, code_point)) {
            ++position;  // not UTF-8 at all, but no control character either
        } else if (is_control(code_point)) {
            return true;
        }
    }
    return false;
}

const Json* identifier_member(const Json& element) {
    if (!element.is_object()) return nullptr;
    auto member = element.find("id");
    if (member == element.end()) member = element.find("slug");
    return member == element.end() ? nullptr : &*member;
}

const std::string* element_identifier(const Json& element) {
    const Json* member = identifier_member(element);
    return member == nullptr ? nullptr : member->get_ptr<const std::string*>();
}

ElementIndex index_by_identifier(const Json& list) {
    ElementIndex index;
    index.reserve(list.size());
    for (const Json& element : list) {
        if (const std::string* id = element_identifier(element)) {
            // emplace leaves an existing key alone, which is why the first of two equal
            // identifiers wins.
            index.emplace(trim_white_space(*id), &element);
        }
    }
    return index;
}

}  // namespace ferrolink::models::detail
