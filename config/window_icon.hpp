#pragma once
// The compiled-in default window icon: 32 x 32 pixels, RGBA, rows from top to bottom.

#include <cstdint>
#include <span>

namespace brisquel::config {

struct RgbaImage {
    std::span<const std::uint8_t> rgba; // width * height * 4 bytes, in constant data
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

const RgbaImage& default_window_icon();

} // namespace brisquel::config
