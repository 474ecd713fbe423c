#pragma once

#include <chrono>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "models/discovery.h"
#include "models/selection.h"

namespace ferrolink::models {

/// The memory of one successful discovery, kept in the application's session
/// slot for the previews and the import that follow. Immutable once created.
struct DiscoverySession {
    using Clock = std::chrono::steady_clock;
    /// How long a session serves previews and imports.
    static constexpr std::chrono::seconds lifetime{900};

    /// Unique within a run: "<ns since the epoch, hex>-<process counter, hex>".
    std::string discovery_id;
    Discovered contents;
    Clock::time_point created_at;

    DiscoverySession(std::string discovery_id, Discovered contents, Clock::time_point created_at);
    DiscoverySession(DiscoverySession&&) noexcept = default;
    DiscoverySession& operator=(DiscoverySession&&) noexcept = default;
    /// Frees the station's catalog member by member (`release`): a session is
    /// dropped when the next discovery starts, which should not wait on it.
    ~DiscoverySession();

    /// A session created now.
    static DiscoverySession create(Discovered contents);
    /// A session created at `created_at`, for tests that must not wait.
    static DiscoverySession create(Discovered contents, Clock::time_point created_at);

    /// The DiscoveryResponse for the page: {"discoveryId", "client", "baseUrl",
    /// "models", "capabilities", "warnings"}, each model as {"id", "name", "refusal"}
    /// (null when the import takes it). The key and the raw catalog stay out.
    Json response() const;

    /// Checks a selection against this session, as of `now`.
    Result<PreparedSelection> prepare(const SelectionInput& input, Clock::time_point now) const;
    Result<PreparedSelection> prepare(const SelectionInput& input) const;
};

}  // namespace ferrolink::models
