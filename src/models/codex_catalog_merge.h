#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ferrolink::models {

/// What an import completes each entry of a freshly built catalog with, each file
/// read once however many entries it completes: Codex's own models cache, which
/// may know a context size neither the build nor the station knew, and the catalog
/// already on disk (only when it is this system's own), whose user edits survive.
class CatalogCompletion {
  public:
    /// A previous catalog that is not JSON is refused; an unreadable cache is none.
    static Result<CatalogCompletion> create(std::optional<std::string_view> previous,
                                            std::optional<std::string_view> models_cache);
    CatalogCompletion(CatalogCompletion&&) noexcept;
    CatalogCompletion& operator=(CatalogCompletion&&) noexcept;
    ~CatalogCompletion();

    /// Completes the entry of model `slug`, whose "context_sources" and
    /// "gateway_context_fields" values in the new catalog are `source` and `fields`,
    /// and checks that it ends with a context size. Answers the entry's context
    /// fields as generated, before the user's edits are carried over.
    Result<Json> complete(Json& entry, const std::string& slug, const Json& source,
                          const Json& fields) const;

  private:
    struct Inputs;
    explicit CatalogCompletion(std::unique_ptr<Inputs> inputs);

    std::unique_ptr<Inputs> m_inputs;
};

/// The catalog file an import writes: the freshly built catalog (`built`), with
/// context sizes filled from Codex's own models cache where neither the build nor
/// the station knew one, and with the user's edits of the catalog already on disk
/// (`previous`, only when it is this system's own) carried over for every field the
/// station does not supply. Every entry must end with a context size. Printed as
/// `print_catalog` prints.
Result<std::string> merge_codex_catalog(Json built, std::optional<std::string_view> previous,
                                        std::optional<std::string_view> models_cache);

/// Why an import into a Codex client would refuse each of `models` (in their order)
/// were it ticked: the message of building its entry or of completing it with
/// `completion`, as the import builds and completes it; nothing when both pass.
std::vector<std::optional<std::string>> codex_refusals(const Json& station_catalog,
                                                       const std::vector<std::string>& models,
                                                       const CatalogCompletion& completion);

}  // namespace ferrolink::models
