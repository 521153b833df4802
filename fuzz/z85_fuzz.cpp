// Z85 encoding of arbitrary bytes: succeeds exactly for lengths that are a multiple of four, gives
// five alphabet characters per group, and decodes back to the input.

#include "bridge/z85.hpp"
#include "fuzz_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// An independent decoder: each group of five digits, base 85, most significant first.
std::vector<std::uint8_t> decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 5) {
        std::uint64_t value = 0;
        for (std::size_t j = 0; j < 5; ++j)
            value = value * 85 + alphabet.find(text[i + j]);
        FUZZ_CHECK(value <= 0xFFFFFFFFu);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto text = brisquel::bridge::z85_encode(bytes);
    FUZZ_CHECK(text.has_value() == (size % 4 == 0));
    if (!text)
        return 0;
    FUZZ_CHECK(text->size() == size / 4 * 5);
    FUZZ_CHECK(text->find_first_not_of(alphabet) == std::string_view::npos);
    const auto back = decode(*text);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), bytes.begin(), bytes.end()));
    return 0;
}
