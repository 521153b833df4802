#pragma once
// Where a centred window goes on its monitor.

#include <cstdint>
#include <optional>

namespace brisquel::webview {

// A rectangle in logical pixels, as the windowing layer reports a work area.
struct WorkArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct SizeLimits {
    double width = 0;
    double height = 0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
};

struct LogicalPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LogicalPoint&) const = default;
};

// The window's inner size clamped to its limits, centred on the work area in device pixels and
// converted back to logical pixels. A window larger than the work area overhangs it equally on
// both sides, so the offsets can be negative. Nothing without a monitor.
[[nodiscard]] std::optional<LogicalPoint> centred_position(const std::optional<WorkArea>& work_area,
                                                           std::int32_t scale_factor, const SizeLimits& size);

} // namespace brisquel::webview
