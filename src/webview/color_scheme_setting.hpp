#pragma once
// The desktop's colour-scheme preference as the settings portal reports it: which messages carry
// it and what the value means. Plain GLib, no bus.

#include <glib.h>

#include <optional>

namespace brisquel::webview {

// The settings portal's address and the one setting the window follows.
inline constexpr const char* portal_service = "org.freedesktop.portal.Desktop";
inline constexpr const char* portal_object = "/org/freedesktop/portal/desktop";
inline constexpr const char* portal_settings_interface = "org.freedesktop.portal.Settings";
inline constexpr const char* appearance_namespace = "org.freedesktop.appearance";
inline constexpr const char* color_scheme_key = "color-scheme";

// True when the value asks for dark (the number 1), false for any other number; nothing when the
// value is no 32-bit unsigned number. The portal may wrap the number in variants, which are
// unwrapped first.
[[nodiscard]] std::optional<bool> prefers_dark(GVariant* value);

// The preference carried by the answer "(v)" to the portal's Read call.
[[nodiscard]] std::optional<bool> prefers_dark_from_read_reply(GVariant* reply);

// The preference carried by the parameters "(ssv)" of a SettingChanged signal; nothing when the
// signal is about another setting.
[[nodiscard]] std::optional<bool> prefers_dark_from_setting_changed(GVariant* parameters);

} // namespace brisquel::webview
