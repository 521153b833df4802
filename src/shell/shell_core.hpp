#pragma once
// The shell's state behind Shell, AppHandle and the window handles. Main-thread state is marked;
// everything else is safe from any thread. Internal to the shell.

#include "common/gobject_ptr.hpp"
#include "config/app_context.hpp"
#include "shell/api.hpp"
#include "shell/builder.hpp"
#include "shell/component_list.hpp"
#include "shell/loop_sources.hpp"
#include "shell/shell.hpp"
#include "shell/window_request.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::webview {
class MainWindow;
struct SchemeRequest;
} // namespace brisquel::webview
namespace brisquel::bridge {
class Bridge;
}

namespace brisquel::shell {

class ShellCore;

// One open window: its GTK objects and the per-window marks that answer queries. Main thread only,
// except the listener map, which its mutex guards.
struct WindowEntry {
    WindowId id = 0;
    std::string label;
    ShellCore* core = nullptr;

    GObjectPtr<GtkWindow> gtk;                  // our own reference; set when events are connected
    std::unique_ptr<webview::MainWindow> view;  // set once creation has returned
    bool destroyed = false;                     // the GTK window has been destroyed
    bool closing = false;                       // close-requested handling is destroying it

    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    int width = 0; // logical pixels
    int height = 0;
    int x = 0;
    int y = 0;
    int scale = 1;

    std::mutex listener_mutex;
    std::map<std::uint64_t, WindowListener> listeners;
    std::uint64_t next_listener = 1;
};

class ShellCore : public std::enable_shared_from_this<ShellCore> {
  public:
    ShellCore(ShellBuilder builder, config::AppContext context);
    ~ShellCore();

    // ---- building and running (main thread) ----
    [[nodiscard]] Result<> init_backend(bool any_thread);
    [[nodiscard]] Result<> add_own_components();
    [[nodiscard]] Result<> run_setup_pass();
    [[noreturn]] void run(RunEventCallback callback);

    // ---- posting (any thread) ----
    [[nodiscard]] Result<> post(WindowRequest request);
    [[nodiscard]] Result<> post_task(LoopTask task);
    template <typename T, typename Kind> [[nodiscard]] Result<T> query(WindowId target) {
        auto [sender, receiver] = make_reply_channel<T>();
        BRISQUEL_TRY_VOID(post(WindowRequest{target, Kind{std::move(sender)}}));
        return receiver.wait();
    }

    // ---- lookups (any thread) ----
    struct Listing {
        WindowId id = 0;
        std::string label;
        std::vector<std::string> webview_labels;
    };
    std::optional<Listing> find_by_label(std::string_view label) const;
    std::optional<Listing> find_by_webview(std::string_view webview_label) const;
    std::vector<Listing> listings() const;

    const config::AppContext& context() const { return m_context; }
    const std::shared_ptr<AppHandle>& handle() const { return m_handle; }
    std::shared_ptr<WindowOps> window_ops(const Listing& listing);
    ComponentList& components() { return m_components; }
    const std::string& invocation_key() const { return m_invocation_key; }
    // Moves the access tables out of the context into the guard that enforces them; the context's
    // own copy is empty from then on.
    config::AccessControl take_access() { return std::move(m_context.access); }
    // The page bridge; set while the shell's own components are added.
    bridge::Bridge* page_bridge() const { return m_bridge.get(); }
    void set_page_bridge(std::unique_ptr<config::AccessGuard> access, std::unique_ptr<bridge::Bridge> bridge);

    // ---- main thread ----
    WindowEntry* find_window(WindowId id);
    // A GTK call for one window, made on a later main-loop turn than this one; dropped when the
    // window has gone by then.
    void queue_windowing(WindowId target, std::function<void(WindowEntry&)> call);
    void deliver(const RunEvent& event);
    // To the window's listeners, then as a run event to the components and the application.
    void deliver_window_event(WindowEntry& entry, const WindowEvent& event);

    // GTK signal handlers' entry points.
    void attach_window(WindowEntry& entry, GtkWindow* window, bool fullscreen);
    void on_configure(WindowEntry& entry, const GdkEventConfigure& event);
    void on_window_state(WindowEntry& entry, const GdkEventWindowState& event);
    void on_scale_factor(WindowEntry& entry);
    void on_destroyed(WindowEntry& entry);
    // Forgets a window that is gone; the last one gone is the exit request.
    void remove_window(WindowId id);

  private:
    void handle_message(LoopMessage message);
    void handle_request(WindowRequest request);
    void close_requested(WindowId id);
    // The caller holds the entry's listener mutex.
    void call_listeners(WindowEntry& entry, const WindowEvent& event);
    void deliver_as_run_event(const std::string& label, const WindowEvent& event);
    void deliver_destroyed(const std::string& label);
    void on_ready();
    void create_configured_windows();
    void exit_requested();
    void publish(const WindowEntry& entry);
    void unpublish(WindowId id);

    static void on_activate(GApplication* app, gpointer data);

    config::AppContext m_context;
    std::string m_invocation_key;
    std::string m_bootstrap_script;
    ComponentList m_components;
    std::function<Result<>(AppHandle&)> m_setup;

    std::unique_ptr<config::AccessGuard> m_access; // read by the bridge, which it outlives
    std::unique_ptr<bridge::Bridge> m_bridge;
    std::shared_ptr<AppHandle> m_handle;
    GObjectPtr<GtkApplication> m_app;
    RunEventCallback m_callback;
    bool m_ready = false;
    std::optional<int> m_exit_code;

    // Both on the default main context, for the life of the process.
    MainLoopQueue<LoopMessage> m_loop;
    DeferredCalls m_windowing; // main thread

    std::map<WindowId, std::unique_ptr<WindowEntry>> m_windows; // main thread
    WindowId m_next_id = 1;

    mutable std::mutex m_listing_mutex;
    std::vector<Listing> m_listed; // open windows in creation order
};

} // namespace brisquel::shell
