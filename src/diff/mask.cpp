/*
 * Answers empty text itself, so that masked_secret gets only non-empty secrets.
 */
#include "common/secret_mask.h"
#include "diff/diff.h"

namespace ferrolink::diff {

std::string masked(std::string_view secret) {
    return secret.empty() ? std::string() : masked_secret(secret);
}

}  // namespace ferrolink::diff
