#include "config/window_icon.hpp"

namespace brisquel::config {
namespace {

// Drawn by tools/icongen.py, which also draws the icon files of icons-tindral/.
constexpr std::uint8_t icon_pixels[] = {
#include "config/window_icon_data.inc"
};
static_assert(sizeof(icon_pixels) == 32 * 32 * 4);

} // namespace

const RgbaImage& default_window_icon() {
    static const RgbaImage icon{std::span<const std::uint8_t>(icon_pixels), 32, 32};
    return icon;
}

} // namespace brisquel::config
