#pragma once

// The shared JSON grammar, seen from the settings-file engines, with the
// position phrase their messages end in.

#include <cstddef>
#include <string_view>

#include "common/json_grammar.h"
#include "patch/json/json.h"

namespace ferrolink::patch::json::detail {

using json_grammar::byte_order_mark;
using json_grammar::decode_string;
using json_grammar::Grammar;
using json_grammar::is_json_whitespace;
using json_grammar::Literal;
using json_grammar::string_token;
using json_grammar::Syntax;

/// A failure at a byte offset of `text`, with its position phrase.
ReadFailure failure_at(std::string_view text, std::size_t offset, std::string_view description);

}  // namespace ferrolink::patch::json::detail
