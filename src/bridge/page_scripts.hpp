#pragma once
// The shell's own page scripts, compiled in from the .js files beside this code. Every text is a
// complete script except the three component scripts, which the web view wraps in a function
// scope of their own.

#include "common/error.hpp"

#include <string>
#include <string_view>

namespace brisquel::scripts {

// Defines the frozen, read-only window.ipc whose postMessage hands text to the web engine's
// script-message handler "ipc". Injected first.
extern const std::string_view message_bridge;
// Defines the read-only window.__BRISQUEL_SHELL__ flag and window.__brisquel, unless it exists.
extern const std::string_view internals;
// The pattern script, the ipc function, the callback registry with invoke and the address
// conversion, and the event dispatcher, concatenated in that order.
extern const std::string_view core_bundle;
// Freezes Object.prototype; put in front of the core bundle when prototype freezing is on.
extern const std::string_view freeze_prototype;
// Component scripts (bodies, unwrapped).
extern const std::string_view path_component;
extern const std::string_view event_component;
extern const std::string_view window_component;
// Zoom by keyboard; injected only for windows that enable zoom hotkeys.
extern const std::string_view zoom_hotkeys;

// The bootstrap template and its serialiser, as rendered by bridge::render_bootstrap_script.
extern const std::string_view bootstrap_template;
extern const std::string_view serialize_fn;

// Adds the read-only window.__brisquel.metadata naming the current window and web view labels.
[[nodiscard]] Result<std::string> label_metadata_script(std::string_view window_label,
                                                        std::string_view webview_label);

} // namespace brisquel::scripts
