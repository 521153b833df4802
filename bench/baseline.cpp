// The yardstick for the shell's figures: the least a GTK 3 + WebKitGTK program must do to show the
// maker's frontend location in one window. Nothing else is set up (no data directory, no injected
// scripts, no bus), so whatever the shell spends above this is its own cost on this machine.
//
//   brisquel_bench_baseline [ADDRESS]          one window, one web view on ADDRESS (by default the
//                                              frontend location); the scheme "benchipc" answers
//                                              every request at once
//   brisquel_bench_baseline --handover [ADDRESS]
//                                              the same, but every request makes the hand-overs the
//                                              shell's design requires of a granted command and
//                                              nothing else: a task on GLib's shared thread pool,
//                                              which asks the main loop for the value and waits for
//                                              it; the answer then goes back to the main loop, which
//                                              finishes the request at idle priority
//   brisquel_bench_baseline --exit-after-init  ends with status 0 right after windowing starts
//   brisquel_bench_baseline --second-launch    the bus work that a later launch's steps require
//                                              and nothing else, against the running instance:
//                                              after windowing starts, the GTK application is
//                                              registered without an id; a thread with a context of
//                                              its own opens a connection, exports the
//                                              single-instance interface and asks for the name with
//                                              do-not-queue; the name being taken, a new connection
//                                              calls ExecuteCallback on its owner and waits for the
//                                              reply; then status 0 (1 when the name was not taken)

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using brisquel::GObjectPtr;
using brisquel::GCharPtr;
using brisquel::GMainContextPtr;
using brisquel::GPtr;
using brisquel::GVariantPtr;

constexpr const char* frontend_location = "https://www.varnolux.com/?app=tindral";
constexpr const char* answer_scheme = "benchipc";
constexpr std::string_view answer_body = "false";
constexpr const char* single_instance_name = "com.varnolux.tindral.desktop.SingleInstance";
constexpr const char* single_instance_path = "/com/varnolux/tindral/desktop/SingleInstance";
constexpr const char* single_instance_interface = "org.SingleInstance.DBus";
constexpr const char* single_instance_xml = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>)";
constexpr auto bus_connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
constexpr int width = 1280;
constexpr int height = 820;

// Answers on the spot, on the main thread, with what is_maximized would answer; the page's fetch
// round trip through this handler is the engine's floor for a page-to-native call. A request for
// "/close" then closes the window, as the shell's close command does.
void answer_at_once(WebKitURISchemeRequest* request, gpointer window);

// One request of the hand-over mode on its way: scheme handler (main) -> pool task (worker) ->
// query (main) -> task wakes (worker) -> answer (main).
struct HandOver {
    GObjectPtr<WebKitURISchemeRequest> request;
    GtkWidget* window = nullptr;
    std::mutex lock;
    std::condition_variable answered_signal;
    bool answered = false;
};

// The main loop's side of the query: what is_maximized reads, from the window.
gboolean answer_query(gpointer data) {
    auto* call = static_cast<HandOver*>(data);
    [[maybe_unused]] const bool maximized = gtk_window_is_maximized(GTK_WINDOW(call->window));
    {
        std::lock_guard guard(call->lock);
        call->answered = true;
    }
    call->answered_signal.notify_one();
    return G_SOURCE_REMOVE;
}

gboolean finish_on_main(gpointer data) {
    std::unique_ptr<HandOver> call(static_cast<HandOver*>(data));
    answer_at_once(call->request.get(), call->window);
    return G_SOURCE_REMOVE;
}

void run_task(gpointer data, gpointer) {
    auto* call = static_cast<HandOver*>(data);
    auto query = GPtr<GSource, g_source_unref>(g_idle_source_new());
    g_source_set_priority(query.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(query.get(), answer_query, call, nullptr);
    g_source_attach(query.get(), nullptr);
    {
        std::unique_lock guard(call->lock);
        call->answered_signal.wait(guard, [call] { return call->answered; });
    }
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, finish_on_main, call, nullptr);
}

void hand_over(WebKitURISchemeRequest* request, gpointer window) {
    static GThreadPool* const pool = g_thread_pool_new(run_task, nullptr, -1, FALSE, nullptr);
    auto call = std::make_unique<HandOver>();
    call->request = GObjectPtr<WebKitURISchemeRequest>::ref(request);
    call->window = GTK_WIDGET(window);
    // GLib keeps the task queued even when it reports that no thread could be started.
    g_thread_pool_push(pool, call.release(), nullptr);
}

void answer_at_once(WebKitURISchemeRequest* request, gpointer window) {
    auto stream = GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(answer_body.data(), static_cast<gssize>(answer_body.size()), nullptr));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer_body.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*"); // for a preflight
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    if (std::string_view(webkit_uri_scheme_request_get_path(request)) == "/close")
        gtk_widget_destroy(GTK_WIDGET(window));
}

GObjectPtr<GDBusConnection> connect_to_session_bus() {
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!address)
        return {};
    return GObjectPtr<GDBusConnection>::adopt(
        g_dbus_connection_new_for_address_sync(address.get(), bus_connection_flags, nullptr, nullptr, nullptr));
}

// The claim of a later launch, on the thread that would serve the exported object: true when the
// bus answers that the name has an owner already.
gpointer claim_name(gpointer taken) {
    auto context = GMainContextPtr(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    if (auto connection = connect_to_session_bus()) {
        using NodeInfoPtr = GPtr<GDBusNodeInfo, g_dbus_node_info_unref>;
        NodeInfoPtr node(g_dbus_node_info_new_for_xml(single_instance_xml, nullptr));
        // The name stays with the running instance, so no call is expected here.
        static constexpr GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "not owner");
            },
            nullptr, nullptr, {}};
        const guint registration = g_dbus_connection_register_object(
            connection.get(), single_instance_path, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
        GVariantPtr reply(g_dbus_connection_call_sync(
            connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", single_instance_name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr));
        guint32 code = 0;
        if (reply)
            g_variant_get(reply.get(), "(u)", &code);
        *static_cast<bool*>(taken) = code == 3;
        if (registration != 0)
            g_dbus_connection_unregister_object(connection.get(), registration);
        g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    }
    g_main_context_pop_thread_default(context.get());
    return nullptr;
}

int second_launch(const char* argv0) {
    auto app = GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(G_APPLICATION(app.get()), nullptr, nullptr))
        return 1;
    bool taken = false;
    g_thread_join(g_thread_new("bench-claim", claim_name, &taken));
    if (!taken)
        return 1;
    auto connection = connect_to_session_bus();
    if (!connection)
        return 1;
    GCharPtr cwd(g_get_current_dir());
    const gchar* arguments[] = {argv0, nullptr};
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), single_instance_name, single_instance_path, single_instance_interface, "ExecuteCallback",
        g_variant_new("(^ass)", arguments, cwd.get()), nullptr, G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, nullptr));
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    // As the program's later launch does: no teardown beyond the connection.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc > 1 && std::string_view(argv[1]) == "--exit-after-init")
        return 0;
    if (argc > 1 && std::string_view(argv[1]) == "--second-launch")
        return second_launch(argv[0]);
    int next = 1;
    const bool handover = argc > next && std::string_view(argv[next]) == "--handover";
    if (handover)
        ++next;
    const char* address = argc > next ? argv[next] : frontend_location;

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          answer_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                answer_scheme);

    // The toplevel belongs to GTK once created; destroying it (a close) ends the loop.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    webkit_web_context_register_uri_scheme(context, answer_scheme, handover ? hand_over : answer_at_once, window,
                                           nullptr);
    gtk_window_set_title(GTK_WINDOW(window), "baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
