#include "webview/drag_drop.hpp"

#include "webview/dropped_files.hpp"
#include "webview/signal_data.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>

namespace brisquel::webview {

namespace {

struct DropState {
    std::function<void(shell::WindowEvent)> report;
    bool entered = false;    // an enter was reported for the current drag
    bool requesting = false; // the file list was asked for and has not arrived
    bool dropping = false;   // the drag was dropped and its data is on its way
    std::vector<std::string> paths;
    guint leave_source = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom())
            return true;
    return false;
}

shell::PhysicalPosition physical(GtkWidget* widget, gint x, gint y) {
    const int scale = gtk_widget_get_scale_factor(widget);
    return {static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
}

void report(DropState& state, shell::WindowEvent::DragPhase phase, shell::PhysicalPosition position) {
    shell::WindowEvent event;
    event.kind = shell::WindowEvent::Kind::DragDrop;
    event.drag_phase = phase;
    event.position = position;
    event.paths = state.paths;
    if (state.report)
        state.report(std::move(event));
}

// Forgets the current drag; the reporting callback stays.
void reset_drag(DropState& state) {
    state.entered = false;
    state.requesting = false;
    state.dropping = false;
    state.paths.clear();
}

void cancel_leave(DropState& state) {
    if (state.leave_source != 0) {
        g_source_remove(state.leave_source);
        state.leave_source = 0;
    }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (!carries_files(context))
        return FALSE;
    cancel_leave(state);
    if (state.entered)
        report(state, shell::WindowEvent::DragPhase::Over, physical(widget, x, y));
    else if (!state.requesting) {
        state.requesting = true;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    }
    // The engine keeps seeing the motion, so the page can still show its hover state.
    return FALSE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (!carries_files(context))
        return FALSE;
    cancel_leave(state);
    state.dropping = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint,
                      guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (gtk_selection_data_get_target(selection) != uri_list_atom() || (!state.requesting && !state.dropping))
        return;
    GStrv uris = gtk_selection_data_get_uris(selection);
    state.paths = paths_from_uris(uris);
    g_strfreev(uris);
    // Stopping here keeps the engine's own handler, and with it the page, from getting the paths.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (state.dropping) {
        report(state, shell::WindowEvent::DragPhase::Drop, physical(widget, x, y));
        gtk_drag_finish(context, TRUE, FALSE, time);
        reset_drag(state);
        return;
    }
    state.requesting = false;
    state.entered = true;
    report(state, shell::WindowEvent::DragPhase::Enter, physical(widget, x, y));
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (!state.entered && !state.requesting)
        return;
    // GTK sends a leave right before a drop as well; deciding on an idle turn lets the drop win.
    cancel_leave(state);
    state.leave_source = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
            auto& s = *static_cast<DropState*>(d);
            s.leave_source = 0;
            if (!s.dropping) {
                report(s, shell::WindowEvent::DragPhase::Leave, {});
                reset_drag(s);
            }
            return G_SOURCE_REMOVE;
        },
        &state, nullptr);
}

void on_destroy(GtkWidget*, gpointer data) { cancel_leave(shared_state<DropState>(data)); }

} // namespace

void connect_file_drops(GtkWidget* web_view, std::function<void(shell::WindowEvent)> report) {
    auto state = std::make_shared<DropState>();
    state->report = std::move(report);
    connect_shared(web_view, "drag-data-received", G_CALLBACK(on_data_received), state);
    connect_shared(web_view, "drag-motion", G_CALLBACK(on_motion), state);
    connect_shared(web_view, "drag-drop", G_CALLBACK(on_drop), state);
    connect_shared(web_view, "drag-leave", G_CALLBACK(on_leave), state);
    // The idle leave must not outlive the state it points at.
    connect_shared(web_view, "destroy", G_CALLBACK(on_destroy), state);
}

} // namespace brisquel::webview
