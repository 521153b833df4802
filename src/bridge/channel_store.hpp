#pragma once
// Channel data too large to embed in a script waits here until the page fetches it.

#include "shell/api.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace brisquel::bridge {

using ChannelData = std::variant<std::string, shell::RawBytes>; // JSON text, or bytes

class ChannelDataStore {
  public:
    // Stores `data` under the next id of the counter.
    std::uint32_t put(ChannelData data);
    // Hands out the data stored under `id` and forgets it: each piece is fetched once.
    std::optional<ChannelData> take(std::uint32_t id);
    std::size_t size() const;

  private:
    std::atomic<std::uint32_t> m_next_id{0};
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint32_t, ChannelData> m_data;
};

// The command hook of the shell's channel component: "channel_data" answers with the data stored
// under the id in the channel-id header.
shell::ComponentHooks make_channel_component_hooks(std::shared_ptr<ChannelDataStore> store);

} // namespace brisquel::bridge
