#pragma once
// The shell takes files dragged onto the web view from outside, of this machine or another: it
// reports the drag as window events, with the paths of this machine's files, and keeps the drop
// from the engine and the page. Every other drag (links, images, text) is left to the engine.

#include "shell/api.hpp"

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace brisquel::webview {

void connect_file_drops(GtkWidget* web_view, std::function<void(shell::WindowEvent)> report);

} // namespace brisquel::webview
