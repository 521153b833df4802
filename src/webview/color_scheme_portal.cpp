#include "webview/color_scheme_portal.hpp"

#include "common/gobject_ptr.hpp"
#include "common/main_context.hpp"
#include "common/thread_handover.hpp"
#include "webview/color_scheme_setting.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace brisquel::webview {

namespace {

// Window creation waits for the start-up read, so an absent or hung portal, or a bus that accepts
// the connection and then says nothing, must not hold the window back long.
constexpr std::chrono::milliseconds startup_wait{300};
// The read itself waits as long as it takes: a portal started on demand at login may answer
// seconds later, and the bus daemon ends a start that fails with an error of its own.
constexpr int read_timeout_ms = G_MAXINT;

void apply(bool dark) {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// Set once the portal has announced a change; main thread only. A Read answered after that was
// looked up before the change, and must not undo it.
bool change_announced = false;

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) {
    if (const std::optional<bool> dark = prefers_dark_from_setting_changed(parameters)) {
        change_announced = true;
        apply(*dark);
    }
}

// The connection and its signal subscription; the subscription ends with this object.
class Subscription {
  public:
    Subscription() = default;
    Subscription(GObjectPtr<GDBusConnection> bus, guint id) : m_bus(std::move(bus)), m_id(id) {}
    Subscription(Subscription&& other) noexcept
        : m_bus(std::move(other.m_bus)), m_id(std::exchange(other.m_id, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            end();
            m_bus = std::move(other.m_bus);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~Subscription() { end(); }

  private:
    void end() {
        if (m_id != 0)
            g_dbus_connection_signal_unsubscribe(m_bus.get(), std::exchange(m_id, 0));
    }

    GObjectPtr<GDBusConnection> m_bus;
    guint m_id = 0;
};

// What the bus thread found out.
struct Found {
    Subscription subscription;
    std::optional<bool> dark;
};

// The process's one watch; touched on the main thread only.
Subscription& watch() {
    static Subscription subscription;
    return subscription;
}

void take(Found found) {
    if (found.dark && !change_announced)
        apply(*found.dark);
    watch() = std::move(found.subscription);
}

// Between the main thread and the bus thread.
struct Handover {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;
    bool abandoned = false; // the main thread stopped waiting; the result goes to the loop instead
    Found found;
};

// Runs on the bus thread: getting the session connection has no time-out of its own.
Found connect_and_read() {
    Found found;
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (!bus)
        return found;
    // The shared session connection would end the process with SIGTERM when the bus goes away;
    // the window must outlive its session bus.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    // Subscribed before the read, so a change in between is not missed. This thread has no
    // context of its own, so the signal is delivered on the main loop's.
    const guint id = g_dbus_connection_signal_subscribe(
        bus.get(), portal_service, portal_settings_interface, "SettingChanged", portal_object, appearance_namespace,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), portal_service, portal_object, portal_settings_interface,
                                                  "Read", g_variant_new("(ss)", appearance_namespace, color_scheme_key),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, read_timeout_ms,
                                                  nullptr, out(error)));
    found.dark = prefers_dark_from_read_reply(reply.get());
    found.subscription = Subscription(std::move(bus), id);
    return found;
}

gpointer run_bus_thread(gpointer data) {
    const std::unique_ptr<std::shared_ptr<Handover>> box(static_cast<std::shared_ptr<Handover>*>(data));
    const std::shared_ptr<Handover> handover = *box;
    Found found = connect_and_read();
    std::unique_lock lock(handover->mutex);
    if (!handover->abandoned) {
        handover->found = std::move(found);
        handover->finished = true;
        handover->finished_signal.notify_one();
        return nullptr;
    }
    lock.unlock();
    // Never inline on this thread, even when nobody iterates the main context (the loop ended).
    post_to_main_context(G_PRIORITY_DEFAULT, [found = std::move(found)]() mutable { take(std::move(found)); });
    return nullptr;
}

} // namespace

void follow_portal_color_scheme() {
    static bool started = false;
    if (std::exchange(started, true))
        return;
    auto handover = std::make_shared<Handover>();
    auto box = std::make_unique<std::shared_ptr<Handover>>(handover);
    GErrorPtr error;
    GThread* thread = g_thread_try_new("brisquel-portal", run_bus_thread, box.get(), out(error));
    if (thread == nullptr)
        return; // without the thread the setting stays as it is
    static_cast<void>(box.release()); // the thread owns it now
    g_thread_unref(thread);
    std::unique_lock lock(handover->mutex);
    if (!handover->finished_signal.wait_for(lock, startup_wait, [&] { return handover->finished; })) {
        handover->abandoned = true;
        return;
    }
    Found found = std::move(handover->found);
    lock.unlock();
    take(std::move(found));
}

} // namespace brisquel::webview
