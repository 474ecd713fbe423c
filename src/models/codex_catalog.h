#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ferrolink::models {

/// The context fields of a Codex catalog entry, always handled together and in this order.
inline constexpr std::array<std::string_view, 4> context_fields = {
    "context_window", "max_context_window", "auto_compact_token_limit",
    "effective_context_window_percent"};

/// The Codex model catalog for the selected models, in selection order: each
/// entry combines the built-in template, the built-in capability row of a known
/// model and what the station's own model list (`station_catalog`, the parsed
/// body of its models endpoint) says about the model. Kept as a document until
/// the import prints it (`print_catalog`); refused already when the indentation
/// alone would print it past the size limit.
Result<Json> build_codex_catalog(const Json& station_catalog,
                                 const std::vector<std::string>& selected_models);

/// The entries of a Codex catalog built one model at a time from one reading of the
/// built-in data, exactly as `build_codex_catalog` builds them, for a caller that
/// checks each model on its own. The station catalog must outlive it.
class CodexEntries {
  public:
    static Result<CodexEntries> create(const Json& station_catalog);
    CodexEntries(CodexEntries&&) noexcept;
    CodexEntries& operator=(CodexEntries&&) noexcept;
    ~CodexEntries();

    /// The entry of `model` at `position` in the selection, or the message that refuses it.
    Result<Json> entry(const std::string& model, std::size_t position);

    /// What building the model's entry recorded: its "context_sources" and
    /// "gateway_context_fields" values; null when it was never built.
    struct Sources {
        Json source;
        Json fields;
    };
    Sources sources_of(const std::string& model) const;

    /// The catalog's "_ferrolink" metadata for every entry built.
    Json metadata() &&;

  private:
    struct Builder;
    explicit CodexEntries(std::unique_ptr<Builder> builder);

    std::unique_ptr<Builder> m_builder;
};

/// The catalog file's text: two-space indentation, no final newline. A catalog
/// whose text would pass the size limit of the files this system reads is
/// refused, since the next import could not read it back.
Result<std::string> print_catalog(const Json& catalog);

/// Checks the reasoning members of a catalog entry, writing numeric efforts as
/// text and filling missing level descriptions.
Result<void> check_reasoning(Json& entry);

/// Checks the context fields of a catalog entry; with `size_required`, the entry
/// must name a context size at all.
Result<void> check_context(const Json& entry, bool size_required);

}  // namespace ferrolink::models
