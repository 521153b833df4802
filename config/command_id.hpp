#pragma once
// How a component command's identifier is formed ("plugin:" + component + "|" + command), and the
// shell's reserved channel-fetch command, whose identifier is joined from its parts at compile time.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace brisquel::config {

inline constexpr std::string_view plugin_prefix = "plugin:";
inline constexpr char command_separator = '|';

// The shell's window component, whose commands the hosted page is granted.
inline constexpr std::string_view window_component_name = "window";

// "plugin:" + component + "|" + command.
inline std::string component_command_id(std::string_view component, std::string_view command) {
    std::string id(plugin_prefix);
    id.append(component).push_back(command_separator);
    return id.append(command);
}

// The same as a constant with static storage.
template <const std::string_view& Component, const std::string_view& Command> struct ComponentCommandId {
    static constexpr auto chars = [] {
        std::array<char, plugin_prefix.size() + Component.size() + 1 + Command.size()> out{};
        auto at = std::ranges::copy(plugin_prefix, out.begin()).out;
        at = std::ranges::copy(Component, at).out;
        *at++ = command_separator;
        std::ranges::copy(Command, at);
        return out;
    }();
    static constexpr std::string_view value{chars.data(), chars.size()};
};

// The shell's reserved component, which serves channel data too large to embed in a script, and
// its one command. The command never goes through the access check.
inline constexpr std::string_view channel_component_name = "__brisquel";
inline constexpr std::string_view channel_fetch_command_name = "channel_data";
inline constexpr std::string_view channel_fetch_command =
    ComponentCommandId<channel_component_name, channel_fetch_command_name>::value;

} // namespace brisquel::config
