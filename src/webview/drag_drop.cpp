#include "webview/drag_drop.hpp"

#include "common/gobject_ptr.hpp"
#include "webview/dropped_files.hpp"
#include "webview/signal_data.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace brisquel::webview {

namespace {

// Who the drag over the web view belongs to. Until its address list has arrived nobody knows.
enum class Owner { Unknown, Shell, Engine };

struct DropState {
    std::function<void(shell::WindowEvent)> report;
    GtkWidget* web_view = nullptr; // null once destroyed
    // Receives the shell's own requests for a drag's addresses, so the engine, which asks for
    // them itself on the web view, never sees an answer it did not ask for.
    GPtr<GtkWidget, gtk_widget_destroy> fetcher;
    GObjectPtr<GdkDragContext> drag; // the drag over the web view, if any
    Owner owner = Owner::Unknown;
    std::vector<std::string> paths;
    gint x = 0; // the drag's last position, in the web view's logical pixels
    gint y = 0;
    bool dropped = false; // dropped before its addresses arrived
    guint drop_time = 0;
    bool forwarding = false; // the engine is being handed a signal the shell held back
    guint leave_source = 0;
    bool leave_held = false; // the pending leave has been kept from the engine
    guint leave_time = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_addresses(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom())
            return true;
    return false;
}

void report(DropState& state, shell::WindowEvent::DragPhase phase, bool with_position) {
    shell::WindowEvent event;
    event.kind = shell::WindowEvent::Kind::DragDrop;
    event.drag_phase = phase;
    if (with_position && state.web_view != nullptr) {
        const int scale = gtk_widget_get_scale_factor(state.web_view);
        event.position = {static_cast<std::int32_t>(state.x * scale), static_cast<std::int32_t>(state.y * scale)};
    }
    event.paths = state.paths;
    if (state.report)
        state.report(std::move(event));
}

// Forgets the current drag; the reporting callback stays.
void forget_drag(DropState& state) {
    state.drag.reset();
    state.owner = Owner::Unknown;
    state.paths.clear();
    state.dropped = false;
    state.leave_held = false;
}

void cancel_leave(DropState& state) {
    if (state.leave_source != 0) {
        g_source_remove(state.leave_source);
        state.leave_source = 0;
    }
}

// The engine sees a drag's leave only once the shell has decided that no drop of its own follows:
// a leave would make it forget the drag, and with it a drop that turns out to be its own.
void forward_leave(DropState& state, GdkDragContext* drag, guint time) {
    if (state.web_view == nullptr)
        return;
    state.forwarding = true;
    g_signal_emit_by_name(state.web_view, "drag-leave", drag, time);
    state.forwarding = false;
}

void finish_leave(DropState& state) {
    if (state.owner == Owner::Shell)
        report(state, shell::WindowEvent::DragPhase::Leave, false);
    GObjectPtr<GdkDragContext> drag = std::move(state.drag);
    const bool held = std::exchange(state.leave_held, false);
    forget_drag(state);
    if (held && drag)
        forward_leave(state, drag.get(), state.leave_time);
}

// A drop still waiting for its addresses when the shell stops looking at it fails, so its
// source is not left waiting.
void fail_waiting_drop(DropState& state) {
    if (state.dropped && state.drag) {
        gtk_drag_finish(state.drag.get(), FALSE, FALSE, state.drop_time);
        forward_leave(state, state.drag.get(), state.drop_time);
    }
}

// A drag that was dropped before the shell knew it was not the shell's: hand the drop to the
// engine as if it had come straight there.
void forward_drop(DropState& state) {
    GObjectPtr<GdkDragContext> drag = std::move(state.drag);
    const guint time = state.drop_time;
    const gint x = state.x;
    const gint y = state.y;
    forget_drag(state);
    if (state.web_view == nullptr) {
        gtk_drag_finish(drag.get(), FALSE, FALSE, time);
        return;
    }
    gboolean handled = FALSE;
    state.forwarding = true;
    g_signal_emit_by_name(state.web_view, "drag-drop", drag.get(), x, y, time, &handled);
    state.forwarding = false;
    if (!handled)
        gtk_drag_finish(drag.get(), FALSE, FALSE, time);
}

void take_drop(DropState& state, guint time) {
    report(state, shell::WindowEvent::DragPhase::Drop, true);
    GObjectPtr<GdkDragContext> drag = std::move(state.drag);
    forget_drag(state);
    gtk_drag_finish(drag.get(), TRUE, FALSE, time);
    // For the engine the drag just left.
    forward_leave(state, drag.get(), time);
}

void begin_drag(DropState& state, GdkDragContext* context, guint time) {
    if (state.leave_source != 0) {
        // The previous drag's leave has not been decided yet; a new drag means it is over.
        cancel_leave(state);
        finish_leave(state);
    }
    fail_waiting_drop(state);
    forget_drag(state);
    state.drag = GObjectPtr<GdkDragContext>::ref(context);
    if (!offers_addresses(context)) {
        state.owner = Owner::Engine;
        return;
    }
    // The answer comes at once for a drag out of this process, else on a later turn.
    gtk_drag_get_data(state.fetcher.get(), context, uri_list_atom(), time);
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    state.x = x;
    state.y = y;
    if (state.drag.get() != context) {
        begin_drag(state, context, time);
    } else {
        cancel_leave(state);
        if (state.owner == Owner::Shell)
            report(state, shell::WindowEvent::DragPhase::Over, true);
    }
    // The engine keeps seeing the motion, so the page can still show its hover state.
    return FALSE;
}

void on_addresses(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                  gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (state.drag.get() != context || state.owner != Owner::Unknown)
        return;
    const GPtr<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(selection));
    std::optional<std::vector<std::string>> paths = shell_drop_paths(uris.get());
    if (!paths) {
        state.owner = Owner::Engine;
        if (state.dropped)
            forward_drop(state);
        return;
    }
    state.owner = Owner::Shell;
    state.paths = std::move(*paths);
    report(state, shell::WindowEvent::DragPhase::Enter, true);
    if (state.dropped)
        take_drop(state, state.drop_time);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (state.forwarding)
        return FALSE;
    // GTK sends a leave right before the drop; the drop decides instead.
    cancel_leave(state);
    state.x = x;
    state.y = y;
    if (state.drag.get() != context)
        begin_drag(state, context, time);
    switch (state.owner) {
    case Owner::Engine:
        forget_drag(state);
        return FALSE;
    case Owner::Shell:
        take_drop(state, time);
        return TRUE;
    case Owner::Unknown:
        // Whose it is shows when the addresses arrive; the engine gets it then if it is its own.
        state.dropped = true;
        state.drop_time = time;
        return TRUE;
    }
    return FALSE;
}

void on_leave(GtkWidget* web_view, GdkDragContext* context, guint time, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    if (state.forwarding || state.drag.get() != context || state.dropped)
        return;
    // GTK sends a leave right before a drop as well; deciding on an idle turn lets the drop win.
    // Until then the engine sees the leave only of a drag that is its own.
    cancel_leave(state);
    state.leave_held = state.owner != Owner::Engine;
    if (state.leave_held)
        g_signal_stop_emission_by_name(web_view, "drag-leave");
    state.leave_time = time;
    state.leave_source = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
            auto& s = *static_cast<DropState*>(d);
            s.leave_source = 0;
            finish_leave(s);
            return G_SOURCE_REMOVE;
        },
        &state, nullptr);
}

void on_destroy(GtkWidget*, gpointer data) {
    DropState& state = shared_state<DropState>(data);
    cancel_leave(state);
    state.web_view = nullptr;
    fail_waiting_drop(state);
    forget_drag(state);
    // Its handler holds the state; destroying it lets both go.
    state.fetcher.reset();
}

} // namespace

void connect_file_drops(GtkWidget* web_view, std::function<void(shell::WindowEvent)> report) {
    auto state = std::make_shared<DropState>();
    state->report = std::move(report);
    state->web_view = web_view;
    state->fetcher.reset(gtk_invisible_new());
    connect_shared(state->fetcher.get(), "drag-data-received", G_CALLBACK(on_addresses), state);
    connect_shared(web_view, "drag-motion", G_CALLBACK(on_motion), state);
    connect_shared(web_view, "drag-drop", G_CALLBACK(on_drop), state);
    connect_shared(web_view, "drag-leave", G_CALLBACK(on_leave), state);
    // The idle leave must not outlive the state it points at.
    connect_shared(web_view, "destroy", G_CALLBACK(on_destroy), state);
}

} // namespace brisquel::webview
