#include "webview/centring.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

const SizeLimits main_window{1280, 820, 900, 600, std::nullopt, std::nullopt};

TEST(Centring, CentresOnTheWorkAreaBelowAPanel) {
    EXPECT_EQ(centred_position(WorkArea{0, 40, 1920, 1040}, 1, main_window), (LogicalPoint{320, 150}));
}

TEST(Centring, ASmallWorkAreaIsOverhungEquallyOnBothSides) {
    EXPECT_EQ(centred_position(WorkArea{0, 0, 1024, 600}, 1, main_window), (LogicalPoint{-128, -110}));
    // An odd overhang of one pixel halves to zero: truncation toward zero, not toward minus infinity.
    EXPECT_EQ(centred_position(WorkArea{10, 0, 1279, 819}, 1, main_window), (LogicalPoint{10, 0}));
}

TEST(Centring, WorksInDevicePixelsAndConvertsBack) {
    // Work area 1920 x 1040 logical at scale 2: (3840 - 2560) / 2 = 640 device pixels, 320 logical.
    EXPECT_EQ(centred_position(WorkArea{0, 40, 1920, 1040}, 2, main_window), (LogicalPoint{320, 150}));
    // A second monitor to the right keeps its origin.
    EXPECT_EQ(centred_position(WorkArea{1920, 0, 1920, 1080}, 1, main_window), (LogicalPoint{2240, 130}));
}

TEST(Centring, TheSizeIsClampedToTheLimitsFirst) {
    const SizeLimits small{400, 300, 900, 600, std::nullopt, std::nullopt};
    EXPECT_EQ(centred_position(WorkArea{0, 0, 1920, 1080}, 1, small), (LogicalPoint{510, 240}));
    const SizeLimits capped{3000, 2000, std::nullopt, std::nullopt, 1000, 800};
    EXPECT_EQ(centred_position(WorkArea{0, 0, 1920, 1080}, 1, capped), (LogicalPoint{460, 140}));
}

TEST(Centring, NoMonitorGivesNoPosition) {
    EXPECT_EQ(centred_position(std::nullopt, 1, main_window), std::nullopt);
}

} // namespace
} // namespace brisquel::webview
