/*
 * Linear lookup of a stored file: the first entry with an equal key wins.
 */
#include "config/asset_store.hpp"

namespace brisquel::config {

std::optional<std::span<const std::uint8_t>> AssetStore::get(std::string_view key) const {
    for (const AssetEntry& e : m_entries)
        if (e.key == key)
            return e.bytes;
    return std::nullopt;
}

} // namespace brisquel::config
