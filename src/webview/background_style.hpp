#pragma once
// The background colour as CSS text for the window's style provider.

#include "config/window_definition.hpp"

#include <string>

namespace brisquel::webview {

// "rgba(R,G,B,a)": decimal components and a = alpha / 255 in its shortest decimal form.
[[nodiscard]] std::string css_rgba(const config::Rgba& colour);

// One rule for the `window` node that sets its background colour.
[[nodiscard]] std::string window_background_style(const config::Rgba& colour);

} // namespace brisquel::webview
