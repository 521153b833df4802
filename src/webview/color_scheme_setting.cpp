/*
 * Turns the settings portal's colour-scheme messages into a dark-or-not answer. The Read reply and
 * the SettingChanged parameters are each checked for their shape first, then the setting's value
 * is taken out and handed to prefers_dark, which unwraps any nesting before reading the number.
 */
#include "webview/color_scheme_setting.hpp"

#include "common/gobject_ptr.hpp"

#include <string_view>

namespace brisquel::webview {

std::optional<bool> prefers_dark(GVariant* value) {
    if (value == nullptr)
        return std::nullopt;
    // A reference of its own lets the loop swap inner for each unwrapped child, releasing the
    // previous level without touching the caller's value.
    GVariantPtr inner(g_variant_ref(value));
    // Older portals answer Read with the value in a second variant.
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner.reset(g_variant_get_variant(inner.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    return g_variant_get_uint32(inner.get()) == 1;
}

std::optional<bool> prefers_dark_from_read_reply(GVariant* reply) {
    if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)")))
        return std::nullopt;
    GVariantPtr value(g_variant_get_child_value(reply, 0));
    return prefers_dark(value.get());
}

std::optional<bool> prefers_dark_from_setting_changed(GVariant* parameters) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return std::nullopt;
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* raw = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw);
    // The "v" out-argument is a new reference; holding it here releases it on every return, the
    // one for another setting included.
    GVariantPtr value(raw);
    if (std::string_view(name_space) != appearance_namespace || std::string_view(key) != color_scheme_key)
        return std::nullopt;
    return prefers_dark(value.get());
}

} // namespace brisquel::webview
