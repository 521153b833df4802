#pragma once
// Z85 text encoding of binary data (four bytes to five printable characters).

#include "common/error.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace brisquel::bridge {

// Encodes `bytes`, whose length must be a multiple of four, as Z85 text.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

} // namespace brisquel::bridge
