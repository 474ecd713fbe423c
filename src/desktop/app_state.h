#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "adapter/adapter.h"
#include "common/guarded.h"
#include "common/result.h"
#include "keyring/keyring.h"
#include "models/models.h"
#include "paths/paths.h"

namespace ferrolink::desktop {

using Sessions = std::array<std::shared_ptr<const models::DiscoverySession>, 2>;

/// The slot of the client's family in `Sessions`.
std::size_t family_slot(Client client);

/// Lets the discovery in flight be stopped from any thread. The busy guard keeps
/// discoveries one at a time, so one flag serves.
class DiscoveryCancel {
  public:
    /// Held by a discovery for its run; its requests watch `flag()`.
    class Ticket {
      public:
        Ticket(Ticket&&) = delete;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

        const std::atomic<bool>& flag() const { return *m_flag; }
        /// Ends what can be cancelled and answers whether it was: a cancel that has
        /// answered true before this always counts, and none after it does.
        bool settle();

      private:
        friend class DiscoveryCancel;
        explicit Ticket(DiscoveryCancel& owner);

        DiscoveryCancel& m_owner;
        const std::unique_ptr<std::atomic<bool>> m_flag;
    };

    /// For the discovery that has just taken the busy guard.
    Ticket start() { return Ticket(*this); }
    /// Raises the flag of the discovery in flight; false when none runs.
    bool cancel();

  private:
    std::mutex m_mutex;
    std::atomic<bool>* m_running = nullptr;
};

/// An import prepared for review, without the lock, and the command arguments it answered.
struct Review {
    std::string arguments;
    adapter::PreparedImport prepared;
};

/// The one state every command shares, for the life of the process.
struct AppState {
    /// Without a keyring, the system's: the user's entries, or in test mode those of the test home.
    explicit AppState(paths::Paths start_paths, std::unique_ptr<keyring::Keyring> keys = nullptr);

    /// Computed once at start-up and only read afterwards.
    const paths::Paths paths;
    /// True while a state-changing command runs; only BusyGuard touches it.
    Guarded<bool> busy;
    /// The outcome of the last successful discovery of each client family (Codex, then
    /// Claude), so that a switch of clients of both families discovers once for each;
    /// null when empty.
    Guarded<Sessions> discovery;
    /// What the last `preview_config` prepared, under its arguments, for the
    /// `preview_changes` asked next with the same arguments, which takes it instead of
    /// preparing the import's changes a second time. One at most: a newer preview
    /// replaces it.
    Guarded<std::optional<Review>> last_review;
    /// Where the keys the user asked to remember are kept; safe to use from any thread.
    const std::unique_ptr<keyring::Keyring> keyring;
    /// Stops the discovery in flight at the user's word.
    DiscoveryCancel discovery_cancel;

    /// Empties the slot of the client's family, or every slot without a client.
    Result<void> clear_session(std::optional<Client> family = std::nullopt);
    /// Fills the slot of the session's family.
    Result<void> store_session(std::shared_ptr<const models::DiscoverySession> session);
    /// Checks a selection against the session in the slot, holding the slot's
    /// lock for that memory work only.
    Result<models::PreparedSelection> prepare_from_session(const models::SelectionInput& input);
};

/// Lets one state-changing command run at a time; a second is refused at once.
class BusyGuard {
  public:
    static Result<BusyGuard> begin(Guarded<bool>& busy);

    BusyGuard(BusyGuard&& other) noexcept;
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    BusyGuard& operator=(BusyGuard&&) = delete;
    /// Clears the flag, also when the command is unwound by an unexpected fault.
    ~BusyGuard();

  private:
    explicit BusyGuard(Guarded<bool>& busy);

    Guarded<bool>* m_busy;
};

}  // namespace ferrolink::desktop
