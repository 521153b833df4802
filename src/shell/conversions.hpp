#pragma once
// Unit conversions of window geometry. Arguments and answers cross the shell in physical pixels
// (logical GTK pixels times the window's integer scale factor); GTK takes logical pixels. Every
// conversion saturates (common/saturate.hpp).

#include "shell/api.hpp"

#include <cstdint>

namespace brisquel::shell {

struct GtkPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GtkPoint&) const = default;
};

// The logical width and height to hand to gtk_window_resize.
[[nodiscard]] GtkPoint gtk_size(const Size& size, int scale_factor);
// The logical x and y to hand to gtk_window_move.
[[nodiscard]] GtkPoint gtk_position(const Position& position, int scale_factor);

// Answers from the cached logical geometry.
[[nodiscard]] PhysicalSize physical_size(double logical_width, double logical_height, int scale_factor);
[[nodiscard]] PhysicalPosition physical_position(double logical_x, double logical_y, int scale_factor);

} // namespace brisquel::shell
