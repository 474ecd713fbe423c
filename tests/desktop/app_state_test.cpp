/*
 * Checks the flag that admits one operation at a time and the slot that holds the session, above
 * all what each does after an exception.
 */
#include "desktop/app_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ferrolink::desktop {
namespace {

AppState sandbox_state() {
    return AppState(paths::Paths::for_home("/nonexistent-home"));
}

TEST(BusyGuard, RefusesASecondHolderAndFreesOnRelease) {
    AppState state = sandbox_state();
    {
        // The inner scope ends the first guard's life, which is what frees the flag for the last
        // check.
        auto first = BusyGuard::begin(state.busy);
        ASSERT_TRUE(first);
        EXPECT_EQ(BusyGuard::begin(state.busy).error(), "正在处理另一个操作，请稍候。");
    }
    EXPECT_TRUE(BusyGuard::begin(state.busy).has_value());
}

TEST(BusyGuard, AFaultInTheCommandsWorkReleasesTheFlag) {
    AppState state = sandbox_state();
    // The guard is a local of the throwing block, so unwinding destroys it.
    EXPECT_THROW(
        {
            auto guard = BusyGuard::begin(state.busy);
            throw std::runtime_error("fault");
        },
        std::runtime_error);
    auto next = BusyGuard::begin(state.busy);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(BusyGuard::begin(state.busy).error(), "正在处理另一个操作，请稍候。");
}

TEST(SessionSlot, AnswersItsOwnMessageOnceMarkedFailed) {
    AppState state = sandbox_state();
    EXPECT_TRUE(state.store_session(nullptr).has_value());
    EXPECT_TRUE(state.clear_session().has_value());
    // An exception inside with() marks the slot as failed for good: later calls return the error
    // instead of throwing.
    EXPECT_THROW((void)state.discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(state.clear_session().error(), "模型列表状态异常。");
    EXPECT_EQ(state.store_session(nullptr).error(), "模型列表状态异常。");
    // The busy flag is a separate lock and is not affected.
    EXPECT_TRUE(BusyGuard::begin(state.busy).has_value());
}

}  // namespace
}  // namespace ferrolink::desktop
