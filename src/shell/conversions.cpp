/*
 * Converts window geometry between the physical pixels used across the shell and the logical
 * pixels GTK takes. It divides or multiplies by the window's integer scale factor and saturates
 * the result into the target integer type. Logical inputs pass through unscaled and are only
 * saturated.
 */
#include "shell/conversions.hpp"

#include "common/saturate.hpp"
#include "shell/overloaded.hpp"

namespace brisquel::shell {

namespace {

// A scale factor below 1 would divide by zero or flip signs; GTK never reports one.
double usable_scale(int scale_factor) { return scale_factor < 1 ? 1.0 : static_cast<double>(scale_factor); }

} // namespace

GtkPoint gtk_size(const Size& size, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return std::visit(Overloaded{
                          [&](const PhysicalSize& s) {
                              // At scale 2, a physical size of 1920x1080 becomes a logical
                              // 960x540.
                              return GtkPoint{saturate_i32(s.width / scale), saturate_i32(s.height / scale)};
                          },
                          [](const LogicalSize& s) { return GtkPoint{saturate_i32(s.width), saturate_i32(s.height)}; },
                      },
                      size);
}

GtkPoint gtk_position(const Position& position, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    return std::visit(Overloaded{
                          [&](const PhysicalPosition& p) { return GtkPoint{saturate_i32(p.x / scale), saturate_i32(p.y / scale)}; },
                          [](const LogicalPosition& p) { return GtkPoint{saturate_i32(p.x), saturate_i32(p.y)}; },
                      },
                      position);
}

PhysicalSize physical_size(double logical_width, double logical_height, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    // At scale 2, a cached logical size of 800x600 is answered as a physical 1600x1200, and
    // saturate_u32 clamps an oversized product.
    return {saturate_u32(logical_width * scale), saturate_u32(logical_height * scale)};
}

PhysicalPosition physical_position(double logical_x, double logical_y, int scale_factor) {
    const double scale = usable_scale(scale_factor);
    // At scale 2, a logical position of (-10, 20) becomes the physical position (-20, 40).
    return {saturate_i32(logical_x * scale), saturate_i32(logical_y * scale)};
}

} // namespace brisquel::shell
