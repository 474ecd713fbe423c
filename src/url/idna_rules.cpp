// The contextual rules that UTS #46 takes from IDNA2008, on the Unicode character
// properties of ICU.
#include <unicode/uchar.h>

#include "url/idna.h"

namespace ferrolink::url::detail {

namespace {

constexpr std::uint8_t virama = 9;

int joining_type(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE);
}

UCharDirection bidi_class(char32_t c) {
    return u_charDirection(static_cast<UChar32>(c));
}

// RFC 5892 appendix A.1:
// (Joining_Type:{L,D})(Joining_Type:T)*\u200C(Joining_Type:T)*(Joining_Type:{R,D})
bool joins_around(std::u32string_view label, std::size_t at) {
    std::size_t before = at;
    while (before > 0 && joining_type(label[before - 1]) == U_JT_TRANSPARENT) --before;
    if (before == 0) return false;
    const int left = joining_type(label[before - 1]);
    if (left != U_JT_LEFT_JOINING && left != U_JT_DUAL_JOINING) return false;
    std::size_t after = at + 1;
    while (after < label.size() && joining_type(label[after]) == U_JT_TRANSPARENT) ++after;
    if (after == label.size()) return false;
    const int right = joining_type(label[after]);
    return right == U_JT_RIGHT_JOINING || right == U_JT_DUAL_JOINING;
}

bool is_any_of(UCharDirection direction, std::initializer_list<UCharDirection> set) {
    for (UCharDirection member : set) {
        if (direction == member) return true;
    }
    return false;
}

}  // namespace

// RFC 5892 appendix A.1 (ZERO WIDTH NON-JOINER) and A.2 (ZERO WIDTH JOINER).
bool meets_joiner_rules(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != U'\u200C' && label[i] != U'\u200D') continue;
        if (i > 0 && u_getCombiningClass(static_cast<UChar32>(label[i - 1])) == virama) continue;
        if (label[i] == U'\u200D' || !joins_around(label, i)) return false;
    }
    return true;
}

// UTS #46 section 4.1: a Bidi domain name holds a code point of class R, AL or AN.
bool holds_right_to_left(std::u32string_view label) {
    for (char32_t c : label) {
        if (is_any_of(bidi_class(c), {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER})) {
            return true;
        }
    }
    return false;
}

// RFC 5893 section 2, its six rules, for a label that is not empty.
bool meets_bidi_rule(std::u32string_view label) {
    // 1. The first character decides: R or AL make a right-to-left label, L a left-to-right one.
    const UCharDirection first = bidi_class(label.front());
    const bool right_to_left = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
    if (!right_to_left && first != U_LEFT_TO_RIGHT) return false;
    // 3 and 6: the last character that is not NSM.
    std::size_t end = label.size();
    while (end > 0 && bidi_class(label[end - 1]) == U_DIR_NON_SPACING_MARK) --end;
    if (end == 0) return false;
    const UCharDirection last = bidi_class(label[end - 1]);
    bool european_number = false, arabic_number = false;
    for (char32_t c : label) {
        const UCharDirection direction = bidi_class(c);
        european_number |= direction == U_EUROPEAN_NUMBER;
        arabic_number |= direction == U_ARABIC_NUMBER;
        // 2 and 5: the classes each direction allows.
        const bool allowed =
            is_any_of(direction, {U_EUROPEAN_NUMBER, U_EUROPEAN_NUMBER_SEPARATOR,
                                  U_COMMON_NUMBER_SEPARATOR, U_EUROPEAN_NUMBER_TERMINATOR,
                                  U_OTHER_NEUTRAL, U_BOUNDARY_NEUTRAL, U_DIR_NON_SPACING_MARK}) ||
            (right_to_left
                 ? is_any_of(direction, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER})
                 : direction == U_LEFT_TO_RIGHT);
        if (!allowed) return false;
    }
    if (!right_to_left) return is_any_of(last, {U_LEFT_TO_RIGHT, U_EUROPEAN_NUMBER});
    // 4. European and Arabic digits do not mix in a right-to-left label.
    return is_any_of(last, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_EUROPEAN_NUMBER,
                            U_ARABIC_NUMBER}) &&
           !(european_number && arabic_number);
}

}  // namespace ferrolink::url::detail
