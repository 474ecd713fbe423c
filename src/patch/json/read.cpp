/*
 * Runs the shared JSON reader with the switches a dialect calls for and turns its byte offset on
 * failure into a line and column inside the message.
 */
#include "patch/json/grammar.h"
#include "patch/json/json.h"

namespace ferrolink::patch::json {

ReadFailure detail::failure_at(std::string_view text, std::size_t offset,
                               std::string_view description) {
    const TextPosition where = position_of(text, offset);
    return {where, std::string(description) + " at line " + std::to_string(where.line) +
                       " column " + std::to_string(where.column)};
}

std::expected<Json, ReadFailure> read(std::string_view text, Dialect dialect) {
    JsonSyntax syntax;
    if (dialect == Dialect::WithComments) {
        syntax = {.comments = true, .trailing_commas = true, .leading_bom = true};
    }
    auto reading = read_json(text, syntax);
    if (!reading) {
        return std::unexpected(
            detail::failure_at(text, reading.error().offset, reading.error().description));
    }
    // Moved out, because `reading->value` is an lvalue and returning it plain would copy the whole
    // document.
    return std::move(reading->value);
}

}  // namespace ferrolink::patch::json
