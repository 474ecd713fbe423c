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

AppState::AppState(paths::Paths start_paths, std::unique_ptr<keyring::Keyring> keys)
    : paths(std::move(start_paths)),
      busy(false, "配置器状态异常，请重新打开。"),
      discovery(nullptr, "模型列表状态异常。"),
      keyring(keys ? std::move(keys) : system_keyring(paths)) {}

Result<void> AppState::clear_session() {
    return discovery.with([](auto& slot) { slot.reset(); });
}

Result<void> AppState::store_session(std::shared_ptr<const models::DiscoverySession> session) {
    return discovery.with([&](auto& slot) { slot = std::move(session); });
}

Result<models::PreparedSelection> AppState::prepare_from_session(
    const models::SelectionInput& input) {
    auto prepared = discovery.with([&](const auto& slot) -> Result<models::PreparedSelection> {
        if (!slot) return fail("请先获取可用模型。");
        return slot->prepare(input);
    });
    if (!prepared) return fail(prepared.error());
    return std::move(*prepared);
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
    return BusyGuard(busy);
}

// The flag's lock is held only for these few instructions, never while the
// command works, so a fault in the command's work cannot leave it half-changed:
// the flag is simply cleared and the next command may run.
BusyGuard::~BusyGuard() {
    if (m_busy != nullptr) (void)m_busy->with([](bool& flag) { flag = false; });
}

}  // namespace ferrolink::desktop
