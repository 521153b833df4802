#pragma once
// The desktop's colour-scheme preference, read from the settings portal.

#include <cstdint>
#include <optional>

namespace brisquel::webview {

// The "color-scheme" value (0 none, 1 prefer dark, 2 prefer light) or nothing when the portal
// cannot be reached or answers something else within a short time.
[[nodiscard]] std::optional<std::uint32_t> read_portal_color_scheme();

// Sets GTK's dark-theme preference from the portal when it answers; leaves it alone otherwise.
void apply_portal_color_scheme();

} // namespace brisquel::webview
