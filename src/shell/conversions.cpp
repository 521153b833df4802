#include "shell/conversions.hpp"

#include "shell/overloaded.hpp"

#include <cmath>
#include <limits>

namespace brisquel::shell {

namespace {

constexpr double i32_min = std::numeric_limits<std::int32_t>::min();
constexpr double i32_max = std::numeric_limits<std::int32_t>::max();
constexpr double u32_max = std::numeric_limits<std::uint32_t>::max();

// A scale factor below 1 would divide by zero or flip signs; GTK never reports one.
double usable_scale(int scale_factor) { return scale_factor < 1 ? 1.0 : static_cast<double>(scale_factor); }

} // namespace

double round_clamped(double value, double low, double high) {
    if (std::isnan(value))
        return 0;
    // std::round rounds halfway cases away from zero.
    const double rounded = std::round(value);
    if (rounded < low)
        return low;
    if (rounded > high)
        return high;
    return rounded;
}

std::int32_t to_i32(double value) { return static_cast<std::int32_t>(round_clamped(value, i32_min, i32_max)); }
std::uint32_t to_u32(double value) { return static_cast<std::uint32_t>(round_clamped(value, 0, u32_max)); }

GtkPoint gtk_size(const Size& size, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return std::visit(Overloaded{
                          [&](const PhysicalSize& s) {
                              return GtkPoint{to_i32(s.width / scale), to_i32(s.height / scale)};
                          },
                          [](const LogicalSize& s) { return GtkPoint{to_i32(s.width), to_i32(s.height)}; },
                      },
                      size);
}

GtkPoint gtk_position(const Position& position, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return std::visit(Overloaded{
                          [&](const PhysicalPosition& p) { return GtkPoint{to_i32(p.x / scale), to_i32(p.y / scale)}; },
                          [](const LogicalPosition& p) { return GtkPoint{to_i32(p.x), to_i32(p.y)}; },
                      },
                      position);
}

PhysicalSize physical_size(double logical_width, double logical_height, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return {to_u32(logical_width * scale), to_u32(logical_height * scale)};
}

PhysicalPosition physical_position(double logical_x, double logical_y, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return {to_i32(logical_x * scale), to_i32(logical_y * scale)};
}

} // namespace brisquel::shell
