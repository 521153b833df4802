#pragma once
// The small text rules of the custom-scheme transport: decimal ids, media types and the decoding of
// the command identifier from the request path (header names and values: common/header_text.hpp).

#include "common/header_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::bridge {

// Decimal digits with an optional leading "+", within 0..4294967295.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

struct MediaType {
    std::string essence; // "type/subtype" in lower case
    bool has_parameters = false;
};
// type "/" subtype *( ";" parameter ), tokens per HTTP; whitespace around the parts allowed.
std::optional<MediaType> parse_media_type(std::string_view text);

// Invalid UTF-8 sequences become U+FFFD, one per maximal ill-formed subpart.
std::string utf8_lossy(std::string_view bytes);

// "%XY" with two hex digits decodes to its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// The path of a "scheme://authority/path?query#fragment" address ("" when there is none).
std::string_view uri_path(std::string_view uri);

} // namespace brisquel::bridge
