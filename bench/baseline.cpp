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

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using brisquel::GObjectPtr;
using brisquel::GPtr;

constexpr const char* frontend_location = "https://www.varnolux.com/?app=tindral";
constexpr const char* answer_scheme = "benchipc";
constexpr std::string_view answer_body = "false";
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

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc > 1 && std::string_view(argv[1]) == "--exit-after-init")
        return 0;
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
