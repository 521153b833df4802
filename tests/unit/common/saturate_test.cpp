/*
 * Checks saturate_i32 and saturate_u32, which turn a double into a 32-bit integer. They round
 * halves away from zero, clamp to the target range and map NaN to 0. Each case gives one input and
 * both expected results, so one table covers where the two ranges differ.
 */
#include "common/saturate.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace brisquel {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

TEST(SaturateTest, RoundsHalfAwayFromZeroClampsAndZeroesNaN) {
    struct Case {
        double in;
        std::int32_t i32;
        std::uint32_t u32;
    };
    // Rounding happens before clamping. 2147483647.5 rounds to 2147483648, one past i32_max, so
    // saturate_i32 clamps it while saturate_u32 keeps it. -0.5 rounds to -1 for i32 and clamps to
    // 0 for u32.
    const Case cases[] = {
        {0.5, 1, 1},
        {-0.5, -1, 0},
        {2.5, 3, 3},
        {-2.5, -3, 0},
        {2.4999, 2, 2},
        {-2.4999, -2, 0},
        {nan_value, 0, 0},
        {inf, i32_max, u32_max},
        {-inf, i32_min, 0},
        // The edges of each range, and just past them.
        {2147483647.0, i32_max, 2147483647u},
        {2147483647.4, i32_max, 2147483647u},
        {2147483647.5, i32_max, 2147483648u},
        {-2147483648.0, i32_min, 0},
        {-2147483648.5, i32_min, 0},
        {4294967295.0, i32_max, u32_max},
        {4294967295.5, i32_max, u32_max},
        {3e9, i32_max, 3000000000u},
        {5e9, i32_max, u32_max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturate_i32(c.in), c.i32) << c.in;
        EXPECT_EQ(saturate_u32(c.in), c.u32) << c.in;
    }
}

} // namespace
} // namespace brisquel
