#pragma once
// The scripts injected into every top-level document after the message bridge, in their order.

#include "common/error.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::webview {

struct InjectedScriptInputs {
    std::string_view window_label;
    std::string_view webview_label;
    std::string_view bootstrap_script;
    // The own scripts of the registered components, in component order, unwrapped; empty ones are
    // skipped.
    std::vector<std::string_view> component_scripts;
    std::array<std::string_view, 2> page_api_scripts{};
    bool zoom_hotkeys = false;
    // The configuration's prototype-freezing switch: the freezing script opens the core bundle.
    bool freeze_prototype = false;
};

// Wraps a component's script in a function scope of its own.
[[nodiscard]] std::string wrap_component_script(std::string_view script);

// The internals object, the bootstrap script, the label metadata, the core bundle, the wrapped
// component scripts, the page API scripts and, when asked for, the zoom-hotkey script.
[[nodiscard]] Result<std::vector<std::string>> injected_scripts(const InjectedScriptInputs& inputs);

} // namespace brisquel::webview
