#pragma once
// What the shell plugs into its own components and into window creation: the page scripts of its
// components, their command hooks, and the hooks through which a window's web view reaches the
// page bridge and the event loop. Internal to the shell.

#include "shell/api.hpp"
#include "webview/main_window.hpp"

#include <vector>

namespace brisquel::config {
struct WindowDefinition;
}

namespace brisquel::shell {

class ShellCore;
struct WindowEntry;

// The shell's own components, in list order: "path", "event", "window", "webview", "app",
// "resources", "image", "menu" and the channel component.
[[nodiscard]] std::vector<ShellComponent> make_own_components(ShellCore& core);

[[nodiscard]] webview::WindowHooks make_window_hooks(ShellCore& core, WindowEntry& entry,
                                                     const config::WindowDefinition& definition);

} // namespace brisquel::shell
