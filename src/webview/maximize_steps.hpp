#pragma once
// Maximising in idle steps, so that a window that is not resizable is maximised all the same.

typedef struct _GtkWindow GtkWindow;

namespace brisquel::webview {

// One step per idle turn of the default main context at `priority`: make the window resizable,
// maximise it, then set its resizable flag to `resizable_after`. The turns in between let GTK
// send the relaxed size hints before the window manager is asked to maximise. The steps keep the
// window referenced until the last one. Main thread only.
void maximize_by_idle_steps(GtkWindow* window, bool resizable_after, int priority);

} // namespace brisquel::webview
