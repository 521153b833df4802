#pragma once
// Header names and values as both custom schemes see them: names compared without regard to ASCII
// case, values limited to what may safely be handed on as a header.

#include <string>
#include <string_view>

namespace brisquel {

[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);

// Only tab and the visible ASCII range 0x20..0x7E: no line breaks, controls or other bytes.
[[nodiscard]] bool is_header_text(std::string_view value);

// The value of the first header named `name` in any sequence of (name, value) string pairs, or null.
template <typename Headers>
[[nodiscard]] const std::string* find_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (ascii_iequals(key, name))
            return &value;
    return nullptr;
}

} // namespace brisquel
