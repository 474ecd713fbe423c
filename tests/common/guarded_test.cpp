/*
 * Checks that an exception thrown inside with reaches the caller and that later calls, whether
 * they return a value or nothing, yield the given message.
 */
#include "common/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ferrolink {
namespace {

TEST(Guarded, AFaultWhileHeldMarksItFailedForGood) {
    Guarded<int> value(1, "broken");
    EXPECT_EQ(value.with([](int& v) { return v + 1; }).value(), 2);
    EXPECT_THROW((void)value.with([](int&) -> int { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(value.with([](int& v) { return v; }).error(), "broken");
    EXPECT_EQ(value.with([](int& v) { v = 5; }).error(), "broken");
}

}  // namespace
}  // namespace ferrolink
