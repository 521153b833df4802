// The per-window marks follow GTK's notifications: configure (size and frame origin), window state
// (minimised, maximised) and the scale factor. Close requests and focus changes are posted to the
// loop and handled on a later turn.

#include "shell/conversions.hpp"
#include "shell/shell_core.hpp"

namespace brisquel::shell {

namespace {

// The data pointer is the WindowEntry that attach_window passed to g_signal_connect, so the entry
// must stay at that address for as long as these handlers stay connected.
WindowEntry& entry_of(gpointer data) { return *static_cast<WindowEntry*>(data); }

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    WindowEntry& entry = entry_of(data);
    entry.core->on_configure(entry, *event);
    // Returning FALSE lets GTK and any other handlers go on processing the configure event; the
    // shell only records it.
    return FALSE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    WindowEntry& entry = entry_of(data);
    entry.core->on_window_state(entry, *event);
    return FALSE;
}

void on_scale_factor_notify(GObject*, GParamSpec*, gpointer data) {
    WindowEntry& entry = entry_of(data);
    entry.core->on_scale_factor(entry);
}

// The window manager asks to close: the window stays until close-requested handling decides.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEntry& entry = entry_of(data);
    (void)entry.core->post(WindowRequest{entry.id, request::Close{}});
    // Returning TRUE stops GTK's default handling, which would destroy the window at once. Close
    // always travels through the queue, so close_requested runs on a later turn and its listeners
    // can still veto.
    return TRUE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    WindowEntry& entry = entry_of(data);
    // Only the id and the core are captured, not the entry. The window may be gone by the time the
    // task runs, so it is looked up again and a missing window drops the Focused event.
    const WindowId id = entry.id;
    ShellCore* core = entry.core;
    const bool focused = event->in != 0;
    (void)core->post_task([core, id, focused] {
        if (WindowEntry* w = core->find_window(id)) {
            WindowEvent e;
            e.kind = WindowEvent::Kind::Focused;
            e.focused = focused;
            core->deliver_window_event(*w, e);
        }
    });
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    WindowEntry& entry = entry_of(data);
    entry.core->on_destroyed(entry);
}

// The root origin includes the window manager's frame. Before the widget is realized there is no
// GDK window, so GTK's own position is used instead.
void frame_origin(GtkWindow* window, int& x, int& y) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr) {
        gtk_window_get_position(window, &x, &y);
        return;
    }
    gdk_window_get_root_origin(gdk, &x, &y);
}

} // namespace

// Does nothing for a null window or for an entry that already has one, so the handlers are never
// connected twice. It takes a reference on the window and seeds every mark from the window's
// current state, so queries have values before the first notification arrives. Each handler
// receives &entry as its data.
void ShellCore::attach_window(WindowEntry& entry, GtkWindow* window, bool fullscreen) {
    if (window == nullptr || entry.gtk)
        return;
    entry.gtk = GObjectPtr<GtkWindow>::ref(window);
    entry.minimized = false;
    entry.maximized = gtk_window_is_maximized(window) != FALSE;
    entry.fullscreen = fullscreen;
    gtk_window_get_size(window, &entry.width, &entry.height);
    frame_origin(window, entry.x, entry.y);
    entry.scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));

    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), &entry);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), &entry);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor_notify), &entry);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &entry);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_change), &entry);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_change), &entry);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &entry);
}

// The size comes from the event. The position comes from the frame extents when a GDK window
// exists, so it matches the frame origin recorded in attach_window. Both are compared with the
// previous marks, so a configure at 800x600 that only changes the origin delivers Moved and no
// Resized.
void ShellCore::on_configure(WindowEntry& entry, const GdkEventConfigure& event) {
    const bool resized = event.width != entry.width || event.height != entry.height;
    entry.width = event.width;
    entry.height = event.height;
    int x = event.x;
    int y = event.y;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(entry.gtk.get()))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        x = frame.x;
        y = frame.y;
    }
    const bool moved = x != entry.x || y != entry.y;
    entry.x = x;
    entry.y = y;
    // The marks are updated before this check, so a window that is still being created keeps
    // current values even though no event goes out.
    if (!m_windows.contains(entry.id))
        return; // still being created: the window-ready step reads the marks itself
    if (resized) {
        WindowEvent e;
        e.kind = WindowEvent::Kind::Resized;
        e.size = physical_size(entry.width, entry.height, entry.scale);
        deliver_window_event(entry, e);
    }
    if (moved) {
        WindowEvent e;
        e.kind = WindowEvent::Kind::Moved;
        e.position = physical_position(entry.x, entry.y, entry.scale);
        deliver_window_event(entry, e);
    }
}

// Only the marks change here: no event is delivered for minimising or maximising. The fullscreen
// mark is set from attach_window and SetFullscreen requests, not from this event.
void ShellCore::on_window_state(WindowEntry& entry, const GdkEventWindowState& event) {
    entry.minimized = (event.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    entry.maximized = (event.new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

// The scale is read back from the widget rather than from the notification, and it is recorded
// even before the window is registered.
void ShellCore::on_scale_factor(WindowEntry& entry) {
    entry.scale = gtk_widget_get_scale_factor(GTK_WIDGET(entry.gtk.get()));
    if (!m_windows.contains(entry.id))
        return;
    WindowEvent e;
    e.kind = WindowEvent::Kind::ScaleFactorChanged;
    e.scale_factor = entry.scale;
    deliver_window_event(entry, e);
}

// The destroyed mark is set first, so close_requested will not destroy the GTK window a second
// time. When closing is set, close_requested is already removing the entry and delivering
// Destroyed itself.
void ShellCore::on_destroyed(WindowEntry& entry) {
    entry.destroyed = true;
    if (entry.closing)
        return;
    // Destroyed by someone else than close-requested handling: forget it on a later turn, when no
    // handler of this window runs any more.
    const WindowId id = entry.id;
    (void)post_task([this, id] { remove_window(id); });
}

// The caller holds listener_mutex. Empty listeners are skipped.
void ShellCore::call_listeners(WindowEntry& entry, const WindowEvent& event) {
    for (auto& [id, listener] : entry.listeners) {
        if (listener)
            listener(event);
    }
}

void ShellCore::deliver_as_run_event(const std::string& label, const WindowEvent& event) {
    RunEvent run_event;
    run_event.kind = RunEvent::Kind::WindowEvent;
    run_event.label = label;
    run_event.window_event = event;
    deliver(run_event);
}

// The lock covers only the listeners. The run event is delivered after it is released, so
// run-event handlers do not run while the mutex is held.
void ShellCore::deliver_window_event(WindowEntry& entry, const WindowEvent& event) {
    {
        std::lock_guard lock(entry.listener_mutex);
        call_listeners(entry, event);
    }
    deliver_as_run_event(entry.label, event);
}

} // namespace brisquel::shell
