#pragma once
// The store of files compiled into the program, shared with the shell. The program's store is
// empty; a store over constant entries serves tests and any later embedding.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace brisquel::config {

struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> bytes;
};

// A content-security hash ("'sha256-...'") of a page or of the whole store.
struct CspHash {
    std::string_view html_key; // empty for a global hash
    std::string_view hash;
};

class AssetStore {
  public:
    AssetStore() = default;
    // Entries and hashes stay in the caller's constant data. `on_setup`, when given, is what the
    // store prepares at set-up; the program's store has nothing to prepare.
    AssetStore(std::span<const AssetEntry> entries, std::span<const CspHash> hashes,
               std::function<void()> on_setup = {})
        : m_entries(entries), m_hashes(hashes), m_on_setup(std::move(on_setup)) {}

    // The store's set-up step, which the shell runs once, when its event loop is ready.
    void setup() {
        if (m_on_setup)
            m_on_setup();
    }
    std::optional<std::span<const std::uint8_t>> get(std::string_view key) const;
    std::span<const AssetEntry> entries() const { return m_entries; }
    // The hashes recorded for the page `html_key`, then every global hash, through `visit`.
    template <typename Visit> void for_each_csp_hash(std::string_view html_key, Visit&& visit) const {
        for (const CspHash& h : m_hashes)
            if (h.html_key == html_key || h.html_key.empty())
                visit(h.hash);
    }

  private:
    std::span<const AssetEntry> m_entries;
    std::span<const CspHash> m_hashes;
    std::function<void()> m_on_setup;
};

} // namespace brisquel::config
