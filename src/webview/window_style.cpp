/*
 * Keeps one CSS provider per window as GObject data under provider_key, and a heap copy of the
 * last colour under colour_key. set_window_background detaches the provider, records the colour,
 * then reloads and reattaches it. window_background reads the recorded copy back. Object data
 * frees both the provider and the colour when they are replaced or when the window is finalised.
 */
#include "webview/window_style.hpp"

#include "webview/background_style.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace brisquel::webview {

namespace {

constexpr const char* colour_key = "brisquel-background-colour";
constexpr const char* provider_key = "brisquel-style-provider";

} // namespace

void create_window_style_provider(GtkWindow* window) {
    // Replacing the data would unref the provider that may already be attached to the style
    // context, so an existing one is kept.
    if (g_object_get_data(G_OBJECT(window), provider_key) != nullptr)
        return;
    g_object_set_data_full(G_OBJECT(window), provider_key, gtk_css_provider_new(), g_object_unref);
}

void set_window_background(GtkWindow* window, const std::optional<config::Rgba>& colour) {
    create_window_style_provider(window);
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), provider_key));
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    // Detaching first means a nullopt colour falls back to the theme, and a later add never stacks
    // the provider twice.
    gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(provider));
    if (!colour) {
        // Clearing the key runs the previous colour's destroy notify, which frees it.
        g_object_set_data(G_OBJECT(window), colour_key, nullptr);
        return;
    }
    g_object_set_data_full(G_OBJECT(window), colour_key, std::make_unique<config::Rgba>(*colour).release(),
                           [](gpointer p) { std::unique_ptr<config::Rgba>(static_cast<config::Rgba*>(p)); });
    const std::string css = window_background_style(*colour);
    // A style sheet of our own making always parses; a failure would only leave the theme's colour.
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::optional<config::Rgba> window_background(GtkWindow* window) {
    // Returns a copy, so callers never hold a pointer into data a later call may free.
    const auto* colour = static_cast<const config::Rgba*>(g_object_get_data(G_OBJECT(window), colour_key));
    if (colour == nullptr)
        return std::nullopt;
    return *colour;
}

} // namespace brisquel::webview
