#include "webview/color_scheme_portal.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace brisquel::webview {

namespace {

// Start-up waits on this call, so an absent or hung portal must not hold the window back long.
constexpr int portal_timeout_ms = 300;

} // namespace

std::optional<std::uint32_t> read_portal_color_scheme() {
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (!bus)
        return std::nullopt;
    // The shared session connection would end the process with SIGTERM when the bus goes away;
    // the window must outlive its session bus.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, portal_timeout_ms, nullptr, out(error)));
    if (!reply)
        return std::nullopt;
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    // The portal wraps the value in one or two variants, depending on its version.
    while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT))
        value.reset(g_variant_get_variant(value.get()));
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    return g_variant_get_uint32(value.get());
}

void apply_portal_color_scheme() {
    const std::optional<std::uint32_t> scheme = read_portal_color_scheme();
    GtkSettings* settings = gtk_settings_get_default();
    if (!scheme || settings == nullptr)
        return;
    g_object_set(settings, "gtk-application-prefer-dark-theme", *scheme == 1 ? TRUE : FALSE, nullptr);
}

} // namespace brisquel::webview
