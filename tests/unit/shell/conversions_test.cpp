/*
 * Tests the conversions between physical pixels and GTK's integer logical points at a given scale.
 * Physical arguments are divided by the scale and rounded half away from zero, while logical ones
 * are only rounded. NaN becomes 0, and values out of range clamp to the int32 or uint32 limits.
 * The answers go the other way, multiplying logical geometry by the scale.
 */
#include "shell/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisquel::shell {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(ConversionsTest, PhysicalArgumentsAreDividedByTheScaleLogicalOnesOnlyRounded) {
    // 500.5 and 400.5 round away from zero.
    EXPECT_EQ(gtk_size(PhysicalSize{1001, 801}, 2), (GtkPoint{501, 401}));
    EXPECT_EQ(gtk_size(PhysicalSize{1280, 820}, 1), (GtkPoint{1280, 820}));
    EXPECT_EQ(gtk_size(LogicalSize{1001.5, 800.4}, 2), (GtkPoint{1002, 800}));
    EXPECT_EQ(gtk_size(LogicalSize{nan_value, 10}, 1), (GtkPoint{0, 10}));
    EXPECT_EQ(gtk_size(PhysicalSize{4294967295u, 1}, 1), (GtkPoint{std::numeric_limits<std::int32_t>::max(), 1}));

    // -1001 / 2 = -500.5 rounds to -501, and 641 / 2 = 320.5 rounds to 321.
    EXPECT_EQ(gtk_position(PhysicalPosition{-1001, 641}, 2), (GtkPoint{-501, 321}));
    EXPECT_EQ(gtk_position(LogicalPosition{-0.5, 1e12}, 3), (GtkPoint{-1, std::numeric_limits<std::int32_t>::max()}));
    EXPECT_EQ(gtk_position(LogicalPosition{nan_value, -1e12}, 1), (GtkPoint{0, std::numeric_limits<std::int32_t>::min()}));
}

TEST(ConversionsTest, AnswersMultiplyTheCachedLogicalGeometryByTheScale) {
    EXPECT_EQ(physical_size(400, 300, 2), (PhysicalSize{800, 600}));
    // A negative width clamps to 0, and 3e9 × 2 exceeds uint32 so it clamps to the uint32 maximum.
    EXPECT_EQ(physical_size(-5, 3e9, 2), (PhysicalSize{0, std::numeric_limits<std::uint32_t>::max()}));
    EXPECT_EQ(physical_position(-320, 150, 2), (PhysicalPosition{-640, 300}));
    EXPECT_EQ(physical_position(2e9, -2e9, 2),
              (PhysicalPosition{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
}

} // namespace
} // namespace brisquel::shell
