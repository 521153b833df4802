// Handling of WindowRequests on the main thread: preconditions, the deferred GTK calls, the
// queries' answers and close-requested handling.

#include "shell/conversions.hpp"
#include "shell/overloaded.hpp"
#include "shell/shell_core.hpp"
#include "webview/main_window.hpp"
#include "webview/maximize_steps.hpp"

#include <atomic>

namespace brisquel::shell {

namespace {

GtkWidget* widget(WindowEntry& w) { return GTK_WIDGET(w.gtk.get()); }

// Starts a window-manager move drag at the pointer's current position, with button 1 and time 0.
// Without a display, a seat or a pointer, nothing happens.
void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr)
        return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, 0);
}

// A null monitor is skipped, so the list can be shorter than the count. Without a display the list
// is empty.
std::vector<Monitor> monitors_of(GtkWindow* window) {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr)
            continue;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        monitors.push_back(Monitor{physical_position(area.x, area.y, scale),
                                   physical_size(area.width, area.height, scale)});
    }
    return monitors;
}

} // namespace

// The queued work keeps only the target id and looks the entry up when it runs, so work for a
// window removed in the meantime is dropped without a call.
void ShellCore::queue_windowing(WindowId target, std::function<void(WindowEntry&)> call) {
    m_windowing.push([this, target, call = std::move(call)] {
        // A window closed since its request was handled has no GTK window any more.
        if (WindowEntry* entry = find_window(target))
            call(*entry);
    });
}

// Close is handled before the lookup because close_requested looks the window up itself. GTK calls
// that change the window are deferred through queue_windowing, but values they depend on are read
// now. Queries and listener additions are answered immediately.
void ShellCore::handle_request(WindowRequest request) {
    const WindowId id = request.target;
    if (std::holds_alternative<request::Close>(request.kind)) {
        close_requested(id);
        return;
    }
    WindowEntry* found = find_window(id);
    if (found == nullptr)
        return; // dropping the request drops a query's reply channel unanswered
    WindowEntry& entry = *found;
    // Every deferred call made through this helper targets the request's id.
    const auto queue = [&](std::function<void(WindowEntry&)> call) { queue_windowing(id, std::move(call)); };

    std::visit(
        Overloaded{
            [&](request::Unminimize&) { queue([](WindowEntry& w) { gtk_window_deiconify(w.gtk.get()); }); },
            [&](request::Minimize&) { queue([](WindowEntry& w) { gtk_window_iconify(w.gtk.get()); }); },
            [&](request::Maximize&) {
                // Resizability is read when the request is handled, not when the maximize steps
                // run.
                const bool resizable = gtk_window_get_resizable(entry.gtk.get());
                queue([resizable](WindowEntry& w) {
                    webview::maximize_by_idle_steps(w.gtk.get(), resizable, G_PRIORITY_DEFAULT_IDLE);
                });
            },
            [&](request::Unmaximize&) { queue([](WindowEntry& w) { gtk_window_unmaximize(w.gtk.get()); }); },
            [&](request::Show&) { queue([](WindowEntry& w) { gtk_widget_show_all(widget(w)); }); },
            [&](request::Hide&) { queue([](WindowEntry& w) { gtk_widget_hide(widget(w)); }); },
            [&](request::SetFocus&) {
                // Tested now, not when the GTK call runs: a window still marked minimised or not yet
                // shown is not raised.
                if (!entry.minimized && gtk_widget_get_visible(widget(entry)))
                    queue([](WindowEntry& w) { gtk_window_present_with_time(w.gtk.get(), 0); });
            },
            [&](request::SetDecorations& r) {
                queue([decorated = r.decorated](WindowEntry& w) { gtk_window_set_decorated(w.gtk.get(), decorated); });
            },
            [&](request::SetSize& r) {
                // The size is converted with the scale known when the request is handled. A later
                // scale change does not alter the queued size.
                const GtkPoint size = gtk_size(r.size, entry.scale);
                queue([size](WindowEntry& w) {
                    // GTK refuses sizes below 1 with a warning on standard error; the window keeps
                    // its size either way.
                    if (size.x > 0 && size.y > 0)
                        gtk_window_resize(w.gtk.get(), size.x, size.y);
                });
            },
            [&](request::SetPosition& r) {
                // The position is converted with the scale known when the request is handled, just
                // like the size.
                const GtkPoint position = gtk_position(r.position, entry.scale);
                queue([position](WindowEntry& w) { gtk_window_move(w.gtk.get(), position.x, position.y); });
            },
            [&](request::SetFullscreen& r) {
                // The mark is set before the GTK call runs, so an IsFullscreen handled right after
                // this request already reports the requested state.
                entry.fullscreen = r.fullscreen;
                queue([on = r.fullscreen](WindowEntry& w) {
                    if (on)
                        gtk_window_fullscreen(w.gtk.get());
                    else
                        gtk_window_unfullscreen(w.gtk.get());
                });
            },
            [&](request::StartDragging&) { queue([](WindowEntry& w) { start_dragging(w.gtk.get()); }); },
            [&](request::AddEventListener& r) {
                // This takes the same mutex that deliver_window_event and close_requested hold
                // while calling listeners. Ids come from next_listener, which only grows, so each
                // listener gets its own key.
                std::lock_guard lock(entry.listener_mutex);
                entry.listeners.emplace(entry.next_listener++, std::move(r.listener));
            },
            [&](request::Close&) {},
            [&](request::EvaluateScript& r) {
                // The script runs immediately rather than being queued. It is dropped when the
                // entry has no view.
                if (entry.view)
                    entry.view->evaluate_script(std::move(r.script));
            },
            [&](request::IsMaximized& r) { r.reply.send(entry.maximized); },
            [&](request::IsMinimized& r) { r.reply.send(entry.minimized); },
            [&](request::IsFullscreen& r) { r.reply.send(entry.fullscreen); },
            [&](request::IsDecorated& r) { r.reply.send(gtk_window_get_decorated(entry.gtk.get()) != FALSE); },
            [&](request::IsVisible& r) { r.reply.send(gtk_widget_is_visible(widget(entry)) != FALSE); },
            [&](request::InnerSize& r) { r.reply.send(physical_size(entry.width, entry.height, entry.scale)); },
            [&](request::OuterPosition& r) { r.reply.send(physical_position(entry.x, entry.y, entry.scale)); },
            [&](request::AvailableMonitors& r) { r.reply.send(monitors_of(entry.gtk.get())); },
        },
        request.kind);
}

// Every listener and the run event see one CloseRequested event, and a call to prevent_close by
// any of them vetoes the close. The flag lives in a shared atomic, so a copy of prevent_close
// called after this returns only sets a flag that nobody reads.
void ShellCore::close_requested(WindowId id) {
    WindowEntry* found = find_window(id);
    if (found == nullptr)
        return;
    WindowEntry& entry = *found;

    auto vetoed = std::make_shared<std::atomic<bool>>(false);
    WindowEvent event;
    event.kind = WindowEvent::Kind::CloseRequested;
    event.prevent_close = [vetoed] { vetoed->store(true); };

    // Unlike deliver_window_event, the run event is also delivered while the lock is held here, so
    // no listener can be added in between.
    std::unique_lock lock(entry.listener_mutex);
    call_listeners(entry, event);
    deliver_as_run_event(entry.label, event);
    if (vetoed->load())
        return;

    // The entry gives up its handle: the GTK window is destroyed with its web view.
    entry.closing = true;
    unpublish(id);
    // The entry is moved out of the map before the GTK window is destroyed. It stays alive through
    // owned, but find_window no longer finds it.
    auto owned = std::move(m_windows.at(id));
    m_windows.erase(id);
    owned->view.reset();
    // gtk_widget_destroy emits "destroy", which runs on_destroyed on this entry. That handler sees
    // closing and returns, so remove_window is not posted. The view is reset first so the web view
    // goes before its window.
    if (!owned->destroyed)
        gtk_widget_destroy(GTK_WIDGET(owned->gtk.get()));
    // The mutex belongs to the entry, so it must be unlocked before owned.reset frees the entry.
    // The label is copied for the same reason.
    lock.unlock();
    const std::string label = owned->label;
    owned.reset();

    // Destroyed goes only to the run event, because this entry's listeners are gone. Closing the
    // last window requests exit.
    deliver_destroyed(label);
    if (m_windows.empty())
        exit_requested();
}

void ShellCore::deliver_destroyed(const std::string& label) {
    WindowEvent destroyed;
    destroyed.kind = WindowEvent::Kind::Destroyed;
    deliver_as_run_event(label, destroyed);
}

// This handles a window destroyed outside close-requested handling: there is no CloseRequested
// event and no veto. An id that is no longer present is ignored, so a repeated post does no harm.
void ShellCore::remove_window(WindowId id) {
    auto it = m_windows.find(id);
    if (it == m_windows.end())
        return;
    unpublish(id);
    const std::string label = it->second->label;
    m_windows.erase(it);
    deliver_destroyed(label);
    if (m_windows.empty())
        exit_requested();
}

} // namespace brisquel::shell
