/*
 * Computes the logical top-left corner that centres a window on a work area. The requested size is
 * clamped to its limits and scaled to device pixels. Each axis is then centred by centre_axis and
 * divided back by the scale. saturate_i32 keeps every intermediate and final value within the
 * 32-bit range.
 */
#include "webview/centring.hpp"

#include "common/saturate.hpp"

#include <algorithm>

namespace brisquel::webview {

namespace {

// The maximum is applied before the minimum, so the minimum wins when the two conflict.
double clamp_side(double value, const std::optional<double>& min, const std::optional<double>& max) {
    if (max)
        value = std::min(value, *max);
    if (min)
        value = std::max(value, *min);
    return value;
}

// origin·s + (extent·s − window) / 2, the difference halved with truncation toward zero.
std::int64_t centre_axis(std::int32_t origin, std::int32_t extent, std::int32_t scale, std::int32_t window) {
    // For example, an extent of 1920 at scale 1 with an 800-wide window gives a difference of 1120
    // and an offset of 560. An extent of 800 with a 1001-wide window gives -201, which halves to
    // -100.
    const std::int32_t difference = saturate_i32(static_cast<double>(extent) * scale - window);
    return static_cast<std::int64_t>(origin) * scale + difference / 2;
}

} // namespace

std::optional<LogicalPoint> centred_position(const std::optional<WorkArea>& work_area, std::int32_t scale_factor,
                                             const SizeLimits& size) {
    if (!work_area)
        return std::nullopt;
    // A scale below 1 is treated as 1, which also keeps the final division away from zero.
    const std::int32_t s = std::max(scale_factor, 1);
    const std::int32_t width = saturate_i32(clamp_side(size.width, size.min_width, size.max_width) * s);
    const std::int32_t height =
        saturate_i32(clamp_side(size.height, size.min_height, size.max_height) * s);
    const std::int64_t x = centre_axis(work_area->x, work_area->width, s, width);
    const std::int64_t y = centre_axis(work_area->y, work_area->height, s, height);
    // For example, at scale 2 a work area at x 0 with width 1280 and a window 800 wide gives 1600
    // device pixels against 2560. The difference is 960 and the device x is 480, which is 240
    // logical pixels.
    return LogicalPoint{saturate_i32(static_cast<double>(x) / s), saturate_i32(static_cast<double>(y) / s)};
}

} // namespace brisquel::webview
