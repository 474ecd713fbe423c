/*
 * Checks a selection, works out the client's own paths, inspects the client and hands over to the
 * Codex or Claude steps, which complete one shared SetupPreview. Surroundings carries the
 * inspection and the process environment as replaceable inputs, and the public overloads supply
 * the real ones. The JSON encoding and the version comparison used by the Claude steps are here
 * too.
 */
#include "preview/preview.h"

#include <algorithm>
#include <charconv>

#include "preview/steps.h"

// POSIX leaves this declaration to the program. It must stay at global scope, as inside the
// namespace it would name a different variable.
extern char** environ;

namespace ferrolink::preview {

namespace {

// Copies every entry, so the list stays valid if the environment changes later.
std::vector<detail::EnvironmentEntry> process_environment_entries() {
    std::vector<detail::EnvironmentEntry> entries;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        // Only the first "=" separates, so "A=b=c" becomes name "A" and value "b=c". An entry
        // without one gets an empty value.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            entries.push_back({std::string(text), {}});
        } else {
            entries.push_back(
                {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
        }
    }
    return entries;
}

// One version part: an unsigned 32-bit decimal number, optionally after one "+",
// with anything from the first "-" on (a pre-release tag) ignored.
std::optional<std::uint32_t> version_part(std::string_view piece) {
    piece = piece.substr(0, piece.find('-'));
    // from_chars does not accept a leading "+", so one is removed by hand.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // The whole piece must be consumed: "14-beta" gives 14, while "14x", an empty piece and
    // 4294967296, which overflows 32 bits, give nothing.
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return number;
}

}  // namespace

Json to_json(const SetupPreview& preview) {
    Json encoded = Json::object();
    encoded["toolSearchEnabled"] = preview.tool_search_enabled;
    encoded["toolSearchState"] = std::string(wire_name(preview.tool_search_state));
    encoded["summary"] = preview.summary;
    encoded["warnings"] = preview.warnings;
    // The key is written even when nothing blocks, so a reader can rely on it being there.
    encoded["blocked"] = preview.blocked ? Json(*preview.blocked) : Json();
    encoded["details"] = preview.details;
    return encoded;
}

bool version_before(std::string_view version, std::array<std::uint32_t, 3> threshold) {
    std::array<std::uint32_t, 3> parts{};
    std::size_t start = 0;
    for (auto& part : parts) {
        // After the last part `start` is one past the end, where substr would throw. For "2.1" it
        // reaches 4 with a size of 3, so the loop stops here.
        if (start > version.size()) return false;  // fewer than three parts
        const auto dot = std::min(version.find('.', start), version.size());
        auto number = version_part(version.substr(start, dot - start));
        if (!number) return false;
        part = *number;
        start = dot + 1;
    }
    // Arrays compare from the first element on: {2, 0, 999} is before {2, 1, 14} because the
    // second parts already differ.
    return parts < threshold;
}

namespace detail {

namespace {

// `paths` must already be the client's own, because config.toml is read from them when the caller
// passes no configuration.
Result<void> continue_codex(SetupPreview& result, const paths::Paths& paths,
                            const models::PreparedSelection& selection,
                            const codex_config::Config* codex) {
    if (codex != nullptr) return preview_codex(result, *codex, selection);
    auto read = codex_config::read(paths);
    if (!read) return fail(read.error());
    return preview_codex(result, *read, selection);
}

}  // namespace

Surroundings Surroundings::current() {
    // The entry list is kept as a function, so the variables are enumerated only when
    // check_inherited asks for them.
    return {.inspect = [](const paths::Paths& paths,
                          Client client) { return compatibility::inspect(paths, client); },
            .environment = Environment::process(),
            .environment_entries = process_environment_entries};
}

Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const Surroundings& surroundings, const codex_config::Config* codex) {
    // Invalid options are rejected before any path is resolved or client inspected.
    if (auto valid = selection.options.validate(selection.client, selection.selected_models);
        !valid) {
        return fail(valid.error());
    }
    auto client_paths = paths.for_client(selection.client);
    if (!client_paths) return fail(client_paths.error());
    const auto compatibility = surroundings.inspect(*client_paths, selection.client);
    SetupPreview result;
    // The inspection's findings go in first, so they lead the list of warnings, followed by the
    // capability note and then the client's own steps.
    result.warnings = compatibility.warnings;
    result.blocked = compatibility.blocked;
    if (selection.capabilities.note) result.warnings.push_back(*selection.capabilities.note);
    const auto completed =
        is_codex_family(selection.client)
            ? continue_codex(result, *client_paths, selection, codex)
            : preview_claude(result, *client_paths, selection, compatibility, surroundings);
    // An error discards the partly filled result. A blocked import is not an error: it returns
    // normally with `blocked` set.
    if (!completed) return fail(completed.error());
    return result;
}

}  // namespace detail

Result<SetupPreview> preview(const paths::Paths& paths,
                             const models::PreparedSelection& selection) {
    return detail::preview(paths, selection, detail::Surroundings::current());
}

// The configuration is passed by address and used only during the call. For a Claude client it is
// ignored.
Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const codex_config::Config& codex) {
    return detail::preview(paths, selection, detail::Surroundings::current(), &codex);
}

}  // namespace ferrolink::preview
