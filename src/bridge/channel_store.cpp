/*
 * Holds channel data too large to inline until the page fetches it through the channel component's
 * command hook. Script building calls put, the hook calls take, and both work under one mutex, so
 * they may run on different threads.
 */
#include "bridge/channel_store.hpp"

#include "bridge/page_request.hpp"
#include "bridge/text_rules.hpp"

namespace brisquel::bridge {

std::uint32_t ChannelDataStore::put(ChannelData data) {
    // The id comes from the atomic outside the lock, so concurrent puts get distinct ids; once the
    // counter wraps, insert_or_assign replaces any data still stored under a reused id.
    const auto id = m_next_id.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    m_data.insert_or_assign(id, std::move(data));
    return id;
}

std::optional<ChannelData> ChannelDataStore::take(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    // extract removes the entry, so a second fetch of the same id finds nothing and gets "data not
    // found".
    auto node = m_data.extract(id);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

std::size_t ChannelDataStore::size() const {
    std::lock_guard lock(m_mutex);
    return m_data.size();
}

shell::ComponentHooks make_channel_component_hooks(std::shared_ptr<ChannelDataStore> store) {
    shell::ComponentHooks hooks;
    hooks.command = [store = std::move(store)](shell::Invoke& invoke) {
        // Returning false marks the command as not handled by this hook.
        if (invoke.command != channel_fetch_command_name)
            return false;
        const auto* header = find_header(invoke.headers, channel_id_header);
        if (!header) {
            invoke.respond(shell::PageAnswer::error_message("missing channel id header"));
            return true;
        }
        // A header that is not a decimal 32-bit number is reported like an unknown id.
        const auto id = parse_u32_decimal(*header);
        auto data = id ? store->take(*id) : std::nullopt;
        if (!data) {
            invoke.respond(shell::PageAnswer::error_message("data not found"));
            return true;
        }
        // Either alternative, string or bytes, becomes a successful answer carrying that value.
        invoke.respond(std::visit([](auto&& value) { return shell::PageAnswer{true, std::move(value)}; },
                                  std::move(*data)));
        return true;
    };
    return hooks;
}

} // namespace brisquel::bridge
