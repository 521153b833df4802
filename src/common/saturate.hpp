#pragma once
// Turning a computed coordinate or size into a whole number of a fixed width: round half away from
// zero, clamp to the target's range; a value that is not a number becomes 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace brisquel {

[[nodiscard]] inline double round_clamped(double value, double low, double high) {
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

[[nodiscard]] inline std::int32_t saturate_i32(double value) {
    return static_cast<std::int32_t>(round_clamped(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

[[nodiscard]] inline std::uint32_t saturate_u32(double value) {
    return static_cast<std::uint32_t>(round_clamped(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace brisquel
