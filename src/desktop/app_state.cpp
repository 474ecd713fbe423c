/*
 * Keeps the state the desktop commands share and the locks around it. A discovery's result enters
 * its family's slot through store_session, and prepare_from_session later checks a selection
 * against it. BusyGuard admits one state-changing command at a time, while a Ticket publishes a
 * stop flag that cancel() can raise from another thread.
 */
#include "desktop/app_state.h"

#include <utility>

namespace ferrolink::desktop {

namespace {

std::unique_ptr<keyring::Keyring> system_keyring(const paths::Paths& paths) {
    keyring::Scope scope;
    if (paths.sandbox) scope.test_home = paths.home;
    return keyring::secret_service(std::move(scope));
}

}  // namespace

// Members initialise in declaration order, so paths must stay declared before keyring, which reads
// the member because start_paths has been moved from.
AppState::AppState(paths::Paths start_paths, std::unique_ptr<keyring::Keyring> keys)
    : paths(std::move(start_paths)),
      busy(false, "配置器状态异常，请重新打开。"),
      discovery(Sessions{}, "模型列表状态异常。"),
      last_review(std::nullopt, "导入预览状态异常。"),
      keyring(keys ? std::move(keys) : system_keyring(paths)) {}

std::size_t family_slot(Client client) {
    return is_codex_family(client) ? 0 : 1;
}

Result<void> AppState::clear_session(std::optional<Client> family) {
    return discovery.with([&](Sessions& slots) {
        if (family) {
            slots.at(family_slot(*family)).reset();
        } else {
            slots = {};
        }
    });
}

Result<void> AppState::store_session(std::shared_ptr<const models::DiscoverySession> session) {
    return discovery.with([&](Sessions& slots) {
        // A null session leaves both slots as they were.
        if (session) slots.at(family_slot(session->contents.client)) = std::move(session);
    });
}

Result<models::PreparedSelection> AppState::prepare_from_session(
    const models::SelectionInput& input) {
    auto prepared = discovery.with([&](const Sessions& slots) -> Result<models::PreparedSelection> {
        // The session the page was given; another one only to say that it is gone.
        const models::DiscoverySession* session = nullptr;
        for (const auto& slot : slots) {
            // With slots A and B filled, the id of B moves on to B, while an unknown id stays on
            // A, whose prepare() then answers.
            if (slot && (!session || slot->discovery_id == input.discovery_id))
                session = slot.get();
        }
        if (!session) return fail("请先获取可用模型。");
        return session->prepare(input);
    });
    if (!prepared) return fail(prepared.error());
    return std::move(*prepared);
}

DiscoveryCancel::Ticket::Ticket(DiscoveryCancel& owner)
    : m_owner(owner), m_flag(std::make_unique<std::atomic<bool>>(false)) {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_running = m_flag.get();
}

// Shares the mutex with cancel(), so a cancel either raised the flag before this load or finds no
// run. Comparing with its own flag makes the destructor's repeated call harmless.
bool DiscoveryCancel::Ticket::settle() {
    std::lock_guard lock(m_owner.m_mutex);
    if (m_owner.m_running == m_flag.get()) m_owner.m_running = nullptr;
    return m_flag->load();
}

DiscoveryCancel::Ticket::~Ticket() {
    (void)settle();
}

bool DiscoveryCancel::cancel() {
    std::lock_guard lock(m_mutex);
    if (m_running == nullptr) return false;
    m_running->store(true);
    return true;
}

BusyGuard::BusyGuard(Guarded<bool>& busy) : m_busy(&busy) {}

BusyGuard::BusyGuard(BusyGuard&& other) noexcept : m_busy(std::exchange(other.m_busy, nullptr)) {}

Result<BusyGuard> BusyGuard::begin(Guarded<bool>& busy) {
    auto taken = busy.with([](bool& flag) {
        if (flag) return false;
        flag = true;
        return true;
    });
    if (!taken) return fail(taken.error());
    if (!*taken) return fail("正在处理另一个操作，请稍候。");
    // Built only once the flag is taken: a guard made for a refused command would clear the
    // running command's flag when destroyed.
    return BusyGuard(busy);
}

// The flag's lock is held only for these few instructions, never while the
// command works, so a fault in the command's work cannot leave it half-changed:
// the flag is simply cleared and the next command may run.
BusyGuard::~BusyGuard() {
    if (m_busy != nullptr) (void)m_busy->with([](bool& flag) { flag = false; });
}

}  // namespace ferrolink::desktop
