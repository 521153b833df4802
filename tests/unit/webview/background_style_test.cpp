/*
 * Checks how a colour becomes CSS: css_rgba writes the three channels as decimals, and
 * window_background_style wraps that value in a single rule for the window node.
 */
#include "webview/background_style.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

TEST(BackgroundStyle, WritesDecimalComponentsAndTheShortestAlpha) {
    struct Case {
        config::Rgba colour;
        const char* css;
    };
    // Alpha is the byte over 255, written as the shortest decimal: 255 gives 1, 51 gives 0.2, and
    // 128 gives 0.5019607843137255.
    const Case cases[] = {
        {{0x00, 0x72, 0xCE, 0xFF}, "rgba(0,114,206,1)"},
        {{255, 255, 255, 0}, "rgba(255,255,255,0)"},
        {{1, 2, 3, 51}, "rgba(1,2,3,0.2)"},
        {{10, 20, 30, 128}, "rgba(10,20,30,0.5019607843137255)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(css_rgba(c.colour), c.css);
}

TEST(BackgroundStyle, TheStyleSheetHasOneRuleForTheWindowNode) {
    EXPECT_EQ(window_background_style({0x00, 0x72, 0xCE, 0xFF}), "window { background-color: rgba(0,114,206,1); }");
}

} // namespace
} // namespace brisquel::webview
