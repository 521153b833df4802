#include "config/window_icon.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace brisquel::config {
namespace {

TEST(WindowIconTest, OpaqueBlueSquareWithAWhiteMark) {
    const RgbaImage& icon = default_window_icon();
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);

    std::size_t exact_blue = 0, white = 0, transparent = 0;
    std::set<std::tuple<int, int, int>> colours;
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        const int r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2], a = icon.rgba[i + 3];
        transparent += a != 0xFF;
        exact_blue += r == 0x00 && g == 0x72 && b == 0xCE;
        white += r == 0xFF && g == 0xFF && b == 0xFF;
        colours.insert({r, g, b});
    }
    EXPECT_EQ(transparent, 0u);
    // The exact blue is the ground; white strokes and their anti-aliased edges are the rest.
    EXPECT_GT(exact_blue, 1024u / 2);
    EXPECT_GT(white, 0u);
    EXPECT_GT(colours.size(), 2u);
    // The same image every time, in constant data.
    EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());
}

} // namespace
} // namespace brisquel::config
