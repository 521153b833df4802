#pragma once
// The "window-state" component: window geometry kept across runs in ".window-state.json".

#include "shell/api.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace brisquel::components {

struct WindowStateSettings {
    std::string file_name = ".window-state.json";
    std::uint32_t flags = 63;
    std::set<std::string> deny_list;
    std::set<std::string> skip_restore_list;
    std::function<std::string(const std::string&)> label_mapping; // empty: the label itself
    std::function<bool(const std::string&)> filter;               // empty: every window
};

[[nodiscard]] Result<shell::ShellComponent> make_window_state_component(WindowStateSettings settings);

} // namespace brisquel::components
