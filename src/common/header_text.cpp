/*
 * Names compare equal when lengths match and bytes match after folding only A-Z to lowercase;
 * values pass only when each byte is tab or visible ASCII.
 */
#include "common/header_text.hpp"

namespace brisquel {

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

bool is_header_text(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    return true;
}

} // namespace brisquel
