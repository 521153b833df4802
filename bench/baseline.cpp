// The yardstick for the shell's figures: the least a GTK 3 + WebKitGTK program must do to show the
// maker's frontend location in one window. Nothing else is set up (no data directory, no injected
// scripts, no bus), so whatever the shell spends above this is its own cost on this machine.
//
//   brisquel_bench_baseline [ADDRESS]          one window, one web view on ADDRESS (by default the
//                                              frontend location); the scheme "benchipc" answers
//                                              every request at once
//   brisquel_bench_baseline --exit-after-init  ends with status 0 right after windowing starts

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

using brisquel::GObjectPtr;

constexpr const char* frontend_location = "https://www.varnolux.com/?app=tindral";
constexpr const char* answer_scheme = "benchipc";
constexpr std::string_view answer_body = "false";
constexpr int width = 1280;
constexpr int height = 820;

// Answers on the spot, on the main thread, with what is_maximized would answer; the page's fetch
// round trip through this handler is the engine's floor for a page-to-native call. A request for
// "/close" then closes the window, as the shell's close command does.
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
    const char* address = argc > 1 ? argv[1] : frontend_location;

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          answer_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                answer_scheme);

    // The toplevel belongs to GTK once created; destroying it (a close) ends the loop.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    webkit_web_context_register_uri_scheme(context, answer_scheme, answer_at_once, window, nullptr);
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
