#pragma once
// The window's background colour through a style provider of its own.

#include "config/window_definition.hpp"

#include <optional>

typedef struct _GtkWindow GtkWindow;

namespace brisquel::webview {

// Gives the window its own style provider (kept with the window; a second call keeps the first).
void create_window_style_provider(GtkWindow* window);

// Takes the window's provider off its style context, records `colour` on the window and, when
// there is one, loads it into the provider and adds that at application priority (600). A
// window without a provider gets one first.
void set_window_background(GtkWindow* window, const std::optional<config::Rgba>& colour);

// The colour last recorded by set_window_background, if any.
[[nodiscard]] std::optional<config::Rgba> window_background(GtkWindow* window);

} // namespace brisquel::webview
