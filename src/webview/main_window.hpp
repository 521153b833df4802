#pragma once
// Realising a WindowDefinition as a GTK window holding one WebKitGTK web view.
// Main thread only. The shell calls create_window() from its ready handling.

#include "common/error.hpp"
#include "common/gobject_ptr.hpp"
#include "shell/api.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace brisquel::config {
struct AppContext;
struct WindowDefinition;
} // namespace brisquel::config

namespace brisquel::webview {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A custom-scheme request as the handler sees it: body read completely beforehand.
struct SchemeRequest {
    std::string webview_label;
    std::string method; // "GET" when the engine reports none
    std::string uri;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

struct SchemeResponse {
    unsigned status = 200;
    HeaderList headers; // "Content-Type" also sets the response's content type when it is visible ASCII
    std::vector<std::uint8_t> body;
};

// Answers one request, at most once, from any thread: the answer is handed to the engine on the
// main thread at idle priority 200. When the last copy is destroyed uncalled, the request is failed
// back to the engine (on the main thread), so the page never waits for it forever.
using SchemeRespond = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest request, SchemeRespond respond)>;

// What the shell plugs into window creation.
struct WindowHooks {
    SchemeHandler ipc_scheme;
    // Text posted to the "ipc" script-message handler, with the address the web view shows now.
    std::function<void(std::string text, std::string page_uri)> script_message;
    // Required. Posts a closure to the GUI event loop, to run on a later turn (the loop's queue).
    std::function<void(std::function<void()>)> post;
    // Step "connect the window's events": called once with the new native window, before the web
    // view exists; the shell attaches its per-window state here.
    std::function<void(GtkWindow*)> connect_window_events;
    // Window and web-view events produced by the web view (dropped files).
    std::function<void(shell::WindowEvent)> window_event;
    // Asks to close the window as the window manager does; handled on a later turn of the loop.
    // Used when a driver's session closes the web view of an automated window.
    std::function<void()> close_window;
};

class MainWindow {
  public:
    virtual ~MainWindow() = default;
    virtual GtkWindow* gtk_window() const = 0;
    // Null after the page closed its web view.
    virtual WebKitWebView* web_view() const = 0;
    // Runs `script` in the top-level document without waiting for or using its result. Until the
    // first load commit, scripts are held in order and run at the commit.
    virtual void evaluate_script(std::string script) = 0;
};

struct CreateWindowArgs {
    GtkApplication* application = nullptr;
    const config::WindowDefinition* definition = nullptr;
    const config::AppContext* context = nullptr;
    std::string_view bootstrap_script;
    // The own scripts of the registered components, in component order (unwrapped).
    std::vector<std::string_view> component_scripts;
    WindowHooks hooks;
};

[[nodiscard]] Result<std::unique_ptr<MainWindow>> create_window(CreateWindowArgs args);

} // namespace brisquel::webview
