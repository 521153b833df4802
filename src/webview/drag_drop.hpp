#pragma once
// The shell takes files dropped onto the web view; the engine and the page never see them.

#include "shell/api.hpp"

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace brisquel::webview {

void connect_file_drops(GtkWidget* web_view, std::function<void(shell::WindowEvent)> report);

} // namespace brisquel::webview
