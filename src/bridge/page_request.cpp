/*
 * Looks up a header by name without regard to ASCII case, over both header shapes a PageRequest
 * uses: the ordered pair list and the name-keyed map.
 */
#include "bridge/page_request.hpp"

#include "bridge/text_rules.hpp"

namespace brisquel::bridge {

// Returns the first matching entry in list order, so a header sent twice is seen only by its
// earliest value; null when none matches.
const std::string* find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (ascii_iequals(key, name))
            return &value;
    return nullptr;
}

const std::string* find_header(const std::map<std::string, std::string>& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (ascii_iequals(key, name))
            return &value;
    return nullptr;
}

} // namespace brisquel::bridge
