/*
 * Runs all three maximise steps from one idle source. Its state object holds a window reference
 * and a step counter that run_step advances on each call. The destroy notify frees the state, and
 * so drops the reference, once the source is removed after the last step.
 */
#include "webview/maximize_steps.hpp"

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace brisquel::webview {

namespace {

struct MaximizeSteps {
    GObjectPtr<GtkWindow> window;
    bool resizable_after = true;
    int next = 0;
};

// Returning G_SOURCE_CONTINUE makes GLib call this again on a later idle turn, so each step gets
// its own turn. Step 2 removes the source, which fires the destroy notify.
gboolean run_step(gpointer data) {
    auto& steps = *static_cast<MaximizeSteps*>(data);
    GtkWindow* window = steps.window.get();
    switch (steps.next++) {
    case 0:
        gtk_window_set_resizable(window, TRUE);
        return G_SOURCE_CONTINUE;
    case 1:
        gtk_window_maximize(window);
        return G_SOURCE_CONTINUE;
    default:
        gtk_window_set_resizable(window, steps.resizable_after);
        return G_SOURCE_REMOVE;
    }
}

} // namespace

void maximize_by_idle_steps(GtkWindow* window, bool resizable_after, int priority) {
    auto steps = std::make_unique<MaximizeSteps>();
    steps->window = GObjectPtr<GtkWindow>::ref(window);
    steps->resizable_after = resizable_after;
    // release() hands ownership to GLib, and the lambda takes it back into a unique_ptr when the
    // source goes away.
    g_idle_add_full(priority, run_step, steps.release(),
                    [](gpointer data) { std::unique_ptr<MaximizeSteps> owned(static_cast<MaximizeSteps*>(data)); });
}

} // namespace brisquel::webview
