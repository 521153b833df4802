#include "config/window_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ranges>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace brisquel::config {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel(const RgbaImage& icon, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * icon.width + x) * 4;
    return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]};
}

bool inside(int x, int y) {
    return x >= 0 && y >= 0 && x < 32 && y < 32;
}
// Mostly white: a stroke pixel or one anti-aliased mostly into a stroke.
bool whitish(const RgbaImage& icon, int x, int y) {
    return inside(x, y) && pixel(icon, x, y).r >= 0xC0;
}
// Darker than the blue ground in green and blue alike: the edge colour.
bool darker(const RgbaImage& icon, int x, int y) {
    return inside(x, y) && pixel(icon, x, y).g < 0x72 && pixel(icon, x, y).b < 0xCE;
}

using Stroke = std::vector<std::pair<int, int>>;

// The 8-connected groups of mostly white pixels.
std::vector<Stroke> strokes_of(const RgbaImage& icon) {
    std::set<std::pair<int, int>> seen;
    std::vector<Stroke> strokes;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (!whitish(icon, x, y) || !seen.insert({x, y}).second)
                continue;
            Stroke stroke, todo{{x, y}};
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                stroke.push_back({px, py});
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (whitish(icon, px + dx, py + dy) && seen.insert({px + dx, py + dy}).second)
                            todo.push_back({px + dx, py + dy});
            }
            strokes.push_back(std::move(stroke));
        }
    return strokes;
}

TEST(WindowIconTest, OpaqueBlueGroundAndItsColours) {
    const RgbaImage& icon = default_window_icon();
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);

    std::size_t exact_blue = 0, transparent = 0;
    std::set<std::tuple<int, int, int>> colours;
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        const int r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2], a = icon.rgba[i + 3];
        transparent += a != 0xFF;
        exact_blue += r == 0x00 && g == 0x72 && b == 0xCE;
        colours.insert({r, g, b});
    }
    EXPECT_EQ(transparent, 0u);
    // The exact blue is the ground; the strokes, their edges and the blends between are the rest.
    EXPECT_GT(exact_blue, 1024u / 2);
    EXPECT_GT(colours.size(), 3u);
    // The same image every time, in constant data.
    EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());
}

// Three parallel strokes about two pixels wide and eleven to thirteen long, from lower left to
// upper right across the middle. Along that diagonal x - y grows by 2 per pixel step of length
// sqrt(2); across it x + y does.
TEST(WindowIconTest, ThreeParallelStrokesFromLowerLeftToUpperRight) {
    const RgbaImage& icon = default_window_icon();
    const std::vector<Stroke> strokes = strokes_of(icon);
    ASSERT_EQ(strokes.size(), 3u);
    std::vector<std::pair<double, double>> centres;
    for (const Stroke& stroke : strokes) {
        const auto [u_min, u_max] =
            std::ranges::minmax(stroke | std::views::transform([](auto p) { return p.first - p.second; }));
        const auto [v_min, v_max] =
            std::ranges::minmax(stroke | std::views::transform([](auto p) { return p.first + p.second; }));
        const double length = (u_max - u_min) / std::sqrt(2.0) + 1;
        const double width = (v_max - v_min) / std::sqrt(2.0) + 1;
        EXPECT_GE(length, 10.0);
        EXPECT_LE(length, 14.0);
        EXPECT_LE(width, 3.0);
        double cx = 0, cy = 0;
        for (const auto& [x, y] : stroke) {
            cx += x;
            cy += y;
        }
        centres.push_back({cx / stroke.size(), cy / stroke.size()});
    }
    // Side by side across the diagonal, the middle one at the centre of the square.
    std::ranges::sort(centres, {}, [](auto c) { return c.first + c.second; });
    EXPECT_NEAR(centres[1].first, 16.0, 2.0);
    EXPECT_NEAR(centres[1].second, 16.0, 2.0);
    for (const auto& [x, y] : centres)
        EXPECT_NEAR(x - y, centres[1].first - centres[1].second, 2.0) << "strokes side by side";
}

// Each stroke has a darker blue edge along its upper-left side, and nowhere else.
TEST(WindowIconTest, DarkerEdgeOnlyAlongTheUpperLeftOfEachStroke) {
    const RgbaImage& icon = default_window_icon();
    for (const Stroke& stroke : strokes_of(icon)) {
        std::set<std::pair<int, int>> upper_left_edge;
        for (const auto& [x, y] : stroke) {
            for (int k = 1; k <= 2; ++k)
                if (darker(icon, x - k, y - k))
                    upper_left_edge.insert({x - k, y - k});
            EXPECT_FALSE(darker(icon, x + 1, y + 1)) << "dark below-right of " << x << "," << y;
        }
        EXPECT_GE(upper_left_edge.size(), 8u) << "an edge along the stroke";
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (!darker(icon, x, y))
                continue;
            bool stroke_below_right = false;
            for (int dy = 0; dy <= 2; ++dy)
                for (int dx = 0; dx <= 2; ++dx)
                    stroke_below_right = stroke_below_right || ((dx || dy) && whitish(icon, x + dx, y + dy));
            EXPECT_TRUE(stroke_below_right) << "a dark pixel away from any stroke at " << x << "," << y;
        }
}

} // namespace
} // namespace brisquel::config
