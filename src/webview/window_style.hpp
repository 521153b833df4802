#pragma once
// The window's background colour through its own style provider.

#include "config/window_definition.hpp"

#include <optional>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkCssProvider GtkCssProvider;

namespace brisquel::webview {

// Takes `provider` off the window's style context, records `colour` on the window and, when there
// is one, loads it into `provider` and adds that at application priority (600).
void set_window_background(GtkWindow* window, GtkCssProvider* provider, const std::optional<config::Rgba>& colour);

// The colour last recorded by set_window_background, if any.
[[nodiscard]] std::optional<config::Rgba> window_background(GtkWindow* window);

} // namespace brisquel::webview
