/*
 * Encodes each four input bytes, read big-endian as one 32-bit value, as five characters of the
 * 85-symbol alphabet, most significant digit first.
 */
#include "bridge/z85.hpp"

#include <string_view>

namespace brisquel::bridge {

namespace {
constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);
} // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    // Lengths that are not a multiple of four are refused and never padded; an empty input gives
    // an empty string.
    if (bytes.size() % 4 != 0)
        return fail(ErrorKind::InvalidArgs, "Z85 input length must be a multiple of 4, got " + std::to_string(bytes.size()));
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        // Digits are filled from the right, so a value of 85 gives "00010".
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

} // namespace brisquel::bridge
