// Window "main" on a real display: run under tests/run-headless.sh.

#include "config/app_context.hpp"
#include "shell/loop_sources.hpp"
#include "webview/main_window.hpp"
#include "webview/scheme.hpp"
#include "webview/window_style.hpp"

#include "../common/iterate_until.hpp"
#include "../common/scoped_environment.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace brisquel::webview {
namespace {

namespace fs = std::filesystem;
using testing::iterate_until;

// The single div fills the viewport, and the body has no margin, so a point inside the view lands
// on element "all" with equal view and page coordinates.
constexpr std::string_view page_html =
    "<!doctype html><html><body style='margin:0'><div id='all' style='width:100vw;height:100vh'></div></body></html>";

// Views the page text as bytes without copying; this is valid because page_html refers to a string
// literal with static storage.
std::span<const std::uint8_t> page_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(page_html.data()), page_html.size()};
}

// A function-local static, so the entries and the bytes they refer to are built once and stay
// alive for the whole program.
const std::array<config::AssetEntry, 1>& page_entries() {
    static const std::array<config::AssetEntry, 1> entries = {config::AssetEntry{"index.html", page_bytes()}};
    return entries;
}


// Builds an app context serving the test page, points a copy of the first window definition at it,
// and records every message the page posts together with its URI. Deferred work goes to a queue on
// the default GLib main context, so it only progresses while a test runs the loop through
// iterate_until.
class WindowOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/window-display-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // Set before the context is built, so the web data directory lands under the temporary
        // root, where the first test looks for it.
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        auto context = config::build_app_context(config::AssetStore(page_entries(), {}));
        ASSERT_TRUE(context) << context.error().message;
        m_context = std::make_unique<config::AppContext>(std::move(*context));
        // A copy, so changing its URL leaves the context's own configuration untouched.
        m_definition = m_context->config.app.windows.at(0);
        // Loads the test page through the brisquel scheme, whatever URL the configuration names.
        m_definition.url = config::Url::parse("brisquel://localhost/index.html").value();
        m_hooks.script_message = [this](std::string text, std::string uri) {
            m_messages.push_back(text);
            m_message_uris.push_back(uri);
        };
        // The shell's road for deferred work: the GUI event loop's queue, always queued.
        m_hooks.post = [this](std::function<void()> task) {
            (void)m_loop.queue().post(std::move(task), shell::Route::Queued);
        };
    }
    // The GTK window is destroyed first, then MainWindow is dropped. Pending main-loop work is
    // then drained for up to two seconds, so callbacks queued by the teardown run before the
    // temporary directory goes.
    void TearDown() override {
        if (m_window && m_window->gtk_window())
            gtk_widget_destroy(GTK_WIDGET(m_window->gtk_window()));
        m_window.reset();
        iterate_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // m_hooks is copied into the arguments here, so tests install their hooks before calling
    // create. A failed ASSERT only leaves this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void create() {
        CreateWindowArgs args;
        args.definition = &m_definition;
        args.context = m_context.get();
        args.bootstrap_script = "window.__bootstrapRan = true;";
        args.hooks = m_hooks;
        auto window = create_window(std::move(args));
        ASSERT_TRUE(window) << window.error().message;
        m_window = std::move(*window);
    }
    // Runs the main loop until a message equal to text has been posted, within iterate_until's
    // default limit.
    bool wait_message(std::string_view text) {
        return iterate_until([&] { return std::find(m_messages.begin(), m_messages.end(), text) != m_messages.end(); });
    }

    // Declared first, so it is constructed before SetUp changes XDG_DATA_HOME and destroyed after
    // every other member.
    const brisquel::testing::ScopedEnvironment m_environment{"XDG_DATA_HOME"};
    fs::path m_root;
    std::unique_ptr<config::AppContext> m_context;
    config::WindowDefinition m_definition;
    WindowHooks m_hooks;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_message_uris;
    // Declared last, so it is destroyed first. Each task posted through m_hooks.post is run as it
    // is when the default context dispatches the queue.
    shell::MainLoopQueue<std::function<void()>> m_loop{g_main_context_default(), "test event loop queue",
                                                       [](std::function<void()> task) { task(); }};
};

TEST_F(WindowOnDisplay, TheWindowAndWebViewFollowTheDefinition) {
    ASSERT_NO_FATAL_FAILURE(create());
    GtkWindow* window = m_window->gtk_window();
    WebKitWebView* web_view = m_window->web_view();
    ASSERT_NE(web_view, nullptr);
    // The title, decoration, resizable and deletable flags all follow the first window of the
    // built configuration.
    EXPECT_STREQ(gtk_window_get_title(window), "Brisquel");
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_TRUE(gtk_window_get_resizable(window));
    EXPECT_TRUE(gtk_window_get_deletable(window));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
    GdkPixbuf* icon = gtk_window_get_icon(window);
    ASSERT_NE(icon, nullptr);
    // A rowstride of 128 is 32 pixels times 4 bytes, which, together with the alpha flag, means an
    // unpadded RGBA icon.
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_rowstride(icon), 128);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

    // The window's child is a box, and its only child is the web view.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_TRUE(GTK_IS_BOX(box));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    EXPECT_EQ(g_list_length(children), 1u);
    EXPECT_EQ(children ? children->data : nullptr, static_cast<gpointer>(web_view));
    g_list_free(children);

    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    // userAgent is an optional in the definition; this configuration sets it, and the engine's
    // settings carry it unchanged.
    EXPECT_EQ(webkit_settings_get_user_agent(settings), *m_definition.userAgent);
    EXPECT_TRUE(webkit_settings_get_enable_webgl(settings));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));
    GdkRGBA background{};
    webkit_web_view_get_background_color(web_view, &background);
    // The engine keeps single-precision components.
    EXPECT_NEAR(background.red, 0.0, 1e-6);
    EXPECT_NEAR(background.green, 114 / 255.0, 1e-6);
    EXPECT_NEAR(background.blue, 206 / 255.0, 1e-6);
    EXPECT_NEAR(background.alpha, 1.0, 1e-6);
    // Created under the XDG_DATA_HOME that SetUp pointed into the temporary root.
    EXPECT_TRUE(fs::is_directory(m_root / "data" / "com.varnolux.tindral.desktop"));

    // The background colour arrives through a posted request, on a later turn.
    EXPECT_EQ(window_background(window), std::nullopt);
    ASSERT_TRUE(iterate_until([&] { return window_background(window).has_value(); }));
    EXPECT_EQ(window_background(window), m_definition.backgroundColor);
}

// Returns the background colour that GTK's style resolves for the window in its current state. The
// getter hands out an allocated GdkRGBA, which is copied and freed here; a missing colour comes
// back as all -1.
GdkRGBA styled_background(GtkWindow* window) {
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    GdkRGBA* colour = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour, nullptr);
    GdkRGBA copy = colour ? *colour : GdkRGBA{-1, -1, -1, -1};
    gdk_rgba_free(colour);
    return copy;
}

TEST_F(WindowOnDisplay, TheBackgroundRequestReplacesTheWindowsStyle) {
    ASSERT_NO_FATAL_FAILURE(create());
    GtkWindow* window = m_window->gtk_window();
    ASSERT_TRUE(iterate_until([&] { return window_background(window).has_value(); }));
    // Green 114 and blue 206 over 255 are the configured background colour.
    GdkRGBA brand = styled_background(window);
    EXPECT_NEAR(brand.green, 114 / 255.0, 1e-6);
    EXPECT_NEAR(brand.blue, 206 / 255.0, 1e-6);

    // The new colour is visible straight away, without a turn of the loop.
    set_window_background(window, config::Rgba{255, 0, 0, 255});
    GdkRGBA red = styled_background(window);
    EXPECT_NEAR(red.red, 1.0, 1e-6);
    EXPECT_NEAR(red.blue, 0.0, 1e-6);

    // No colour takes the provider off: the theme's own background shows again.
    set_window_background(window, std::nullopt);
    EXPECT_EQ(window_background(window), std::nullopt);
    GdkRGBA theme = styled_background(window);
    // Only checks that the theme's colour is not the red that was just set.
    EXPECT_FALSE(theme.red == 1.0 && theme.green == 0.0 && theme.blue == 0.0);
}

TEST_F(WindowOnDisplay, ScriptsWaitForTheFirstCommitAndSeeTheInjectedNames) {
    ASSERT_NO_FATAL_FAILURE(create());
    // Evaluated right after creation, before the page has loaded.
    m_window->evaluate_script("window.ipc.postMessage('first')");
    m_window->evaluate_script("window.ipc.postMessage(JSON.stringify([window.__BRISQUEL_SHELL__ === true,"
                              " window.__bootstrapRan === true, window.__brisquel.metadata.currentWindow.label,"
                              " typeof window.__brisquel.invoke, Object.isFrozen(window.ipc)]))");
    // The message shows five things: the shell flag is set, the bootstrap ran, the metadata names
    // window "main", invoke is a function, and window.ipc is frozen.
    ASSERT_TRUE(wait_message("[true,true,\"main\",\"function\",true]")) << ::testing::PrintToString(m_messages);
    EXPECT_EQ(m_messages.front(), "first") << "held scripts run in the order given";
    // The URI sent with a message is the address of the posting page.
    EXPECT_EQ(m_message_uris.front(), "brisquel://localhost/index.html");
}

// Each answer is sent from a thread of its own. The threads are joined before any assertion can
// return, so none outlives the test. requests is filled on the thread that runs the handler.
TEST_F(WindowOnDisplay, TheIpcSchemeIsAnsweredFromAnotherThreadAndADroppedAnswerFails) {
    std::vector<SchemeRequest> requests;
    std::vector<std::thread> threads;
    m_hooks.ipc_scheme = [&](SchemeRequest request, SchemeRespond respond) {
        requests.push_back(request);
        if (request.uri.ends_with("/drop"))
            return; // the responder dies here, unanswered
        // respond is moved into the thread, which then alone owns it and answers once.
        threads.emplace_back([respond = std::move(respond)] {
            const std::string_view html = "<script>window.ipc.postMessage('answered ' + location.href)</script>";
            respond(SchemeResponse{200, {{"Content-Type", "text/html"}, {"X-Extra", "1"}}, {html.begin(), html.end()}});
        });
    };
    ASSERT_NO_FATAL_FAILURE(create());
    webkit_web_view_load_uri(m_window->web_view(), "ipc://localhost/page");
    // The page served by the thread posts its own address when it runs.
    const bool answered = wait_message("answered ipc://localhost/page");
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(answered) << ::testing::PrintToString(m_messages);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].webview_label, "main");
    EXPECT_TRUE(requests[0].body.empty());

    std::string failure;
    // The handler copies the error's message into failure and returns TRUE, which stops any other
    // load-failed handlers.
    g_signal_connect(m_window->web_view(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) -> gboolean {
                         *static_cast<std::string*>(data) = error->message;
                         return TRUE;
                     }),
                     &failure);
    webkit_web_view_load_uri(m_window->web_view(), "ipc://localhost/drop");
    ASSERT_TRUE(iterate_until([&] { return !failure.empty(); }));
    // A responder destroyed without answering fails the load, with request_dropped as the error
    // message.
    EXPECT_EQ(failure, request_dropped);
}

TEST_F(WindowOnDisplay, APostFromThePageArrivesWithItsBodyAndHeaders) {
    std::vector<SchemeRequest> requests;
    m_hooks.ipc_scheme = [&](SchemeRequest request, SchemeRespond respond) {
        requests.push_back(request);
        const std::string_view text = "pong";
        respond(SchemeResponse{200,
                               {{"Content-Type", "text/plain"},
                                {"Access-Control-Allow-Origin", "*"},
                                {"Access-Control-Allow-Headers", "*"},
                                {"Access-Control-Expose-Headers", "Brisquel-Result"},
                                {"Brisquel-Result", "ok"}},
                               {text.begin(), text.end()}});
    };
    ASSERT_NO_FATAL_FAILURE(create());
    m_window->evaluate_script(
        "fetch('ipc://localhost/ping', {method: 'POST', body: 'a\\u0000b', headers: {'Brisquel-Callback': '7'}})"
        ".then(r => r.text().then(t => window.ipc.postMessage(r.headers.get('Brisquel-Result') + ' ' + t)))"
        ".catch(e => window.ipc.postMessage('failed ' + e))");
    ASSERT_TRUE(wait_message("ok pong")) << ::testing::PrintToString(m_messages);
    // requests may hold more than one entry, so the POST is searched for.
    const auto post = std::find_if(requests.begin(), requests.end(), [](const SchemeRequest& r) { return r.method == "POST"; });
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->uri, "ipc://localhost/ping");
    EXPECT_EQ(post->body, (std::vector<std::uint8_t>{'a', 0, 'b'}));
    // Matched ignoring case, as HTTP header names are.
    const auto callback = std::find_if(post->headers.begin(), post->headers.end(),
                                       [](const auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "Brisquel-Callback") == 0; });
    ASSERT_NE(callback, post->headers.end());
    EXPECT_EQ(callback->second, "7");
}

// Sends a press and a release of button 8 straight to the web view widget, then checks the page's
// mousedown and mouseup listeners instead of the engine.
TEST_F(WindowOnDisplay, TheBackButtonBecomesAMouseDownAndIsKeptFromTheEngine) {
    ASSERT_NO_FATAL_FAILURE(create());
    m_window->evaluate_script(
        "for (const type of ['mousedown', 'mouseup']) document.addEventListener(type, e => window.ipc.postMessage("
        "JSON.stringify([e.type, e.button, e.buttons, e.clientX, e.pageY, e.target.id, e.bubbles])));"
        "window.ipc.postMessage('listening')");
    ASSERT_TRUE(wait_message("listening"));
    GtkWidget* widget = GTK_WIDGET(m_window->web_view());
    // The widget needs its GDK window before an event can name it.
    ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(widget); }));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds its own reference on the window, which gdk_event_free drops.
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->button.button = 8;
        event->button.x = 30;
        event->button.y = 20;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        // gtk_widget_event returns true when a handler took the event and stopped it there.
        EXPECT_TRUE(gtk_widget_event(widget, event)) << "the engine must not see button 8";
        gdk_event_free(event);
    }
    // Each message lists the type, button, buttons mask, client x, page y, target id and bubbles
    // flag. Here that is button 3 with mask 8 on press and 0 on release, at the 30, 20 sent, on
    // element "all", bubbling.
    EXPECT_TRUE(wait_message("[\"mousedown\",3,8,30,20,\"all\",true]")) << ::testing::PrintToString(m_messages);
    EXPECT_TRUE(wait_message("[\"mouseup\",3,0,30,20,\"all\",true]")) << ::testing::PrintToString(m_messages);
}

// A window outside the web view that offers one file for dragging.
GtkWidget* file_drag_source(const std::string& uri) {
    // A toplevel at the screen's top left, where the drag script starts. Its event box offers
    // text/uri-list for a copy drag with button 1.
    GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
    gtk_window_move(GTK_WINDOW(source), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(source), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    // The URI string is owned by the signal connection: released to it here, and deleted by the
    // destroy notify when the handler is disconnected.
    auto holder = std::make_unique<std::string>(uri);
    // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK.
    auto on_get = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
        gchar* uris[] = {const_cast<gchar*>(static_cast<std::string*>(uri)->c_str()), nullptr};
        gtk_selection_data_set_uris(data, uris);
    };
    g_signal_connect_data(
        box, "drag-data-get", G_CALLBACK(on_get), holder.release(), [](gpointer p, GClosure*) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        GConnectFlags{});
    gtk_widget_show_all(source);
    return source;
}

// Drags `uri` from a window of its own onto the web view with the pointer and drops it there, or
// takes it back out and releases it over its own window. The page posts "page saw a drop: " and
// the addresses when its drop handler runs, "page saw a dragleave" when the drag leaves it.
class DragOntoTheView : public WindowOnDisplay {
  protected:
    // The window event hook is installed before create, because hooks are copied into the window.
    // preventDefault on dragover lets the page accept drops.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowOnDisplay::SetUp());
        m_hooks.window_event = [this](shell::WindowEvent event) { m_events.push_back(std::move(event)); };
        ASSERT_NO_FATAL_FAILURE(create());
        m_window->evaluate_script(
            "document.addEventListener('drop', e => { e.preventDefault();"
            " window.ipc.postMessage('page saw a drop: ' + e.dataTransfer.getData('text/uri-list').trim()); });"
            "document.addEventListener('dragover', e => e.preventDefault());"
            "document.addEventListener('dragleave', () => window.ipc.postMessage('page saw a dragleave'));"
            "window.ipc.postMessage('listening')");
        ASSERT_TRUE(wait_message("listening"));
    }
    enum class Ending { DropOnTheView, BackOut };
    void drag(const std::string& uri, Ending ending = Ending::DropOnTheView) {
        m_source = file_drag_source(uri);
        ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(m_source); }));
        // iterate_until with a condition that never holds simply runs the loop for its whole
        // limit.
        iterate_until([] { return false; }, std::chrono::seconds(1)); // let the window manager place both windows

        int x = 0, y = 0;
        // The web view's origin on screen; the drag aims at the point 400, 300 inside it.
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_window->web_view())), &x, &y);
        const std::string target = std::to_string(x + 400) + " " + std::to_string(y + 300);
        const std::string back_out = ending == Ending::BackOut ? " sleep 0.3 mousemove 200 200 sleep 0.3 mousemove 60 60" : "";
        // Presses button 1 over the source and moves in small steps so that GTK starts a drag. It
        // then goes to the target, nudges 10 pixels so the view sees motion, and releases. With
        // BackOut, the pointer returns over the source before the release.
        const std::string script = "xdotool mousemove --sync 50 50 mousedown 1 sleep 0.3 mousemove 60 60 sleep 0.3 "
                                   "mousemove 200 200 sleep 0.3 mousemove " + target + " sleep 0.5 mousemove " +
                                   std::to_string(x + 410) + " " + std::to_string(y + 310) + back_out +
                                   " sleep 0.5 mouseup 1";
        gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(script.c_str()),
                         nullptr};
        GErrorPtr error;
        // Spawned without waiting, because the main loop must keep running while the pointer
        // moves; each test then iterates until the events arrive.
        ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, out(error)))
            << (error ? error->message : "");
    }
    void TearDown() override {
        // The source window goes before the base class tears down the main window.
        if (m_source != nullptr)
            gtk_widget_destroy(m_source);
        WindowOnDisplay::TearDown();
    }
    // True when any recorded window event has the given drag phase.
    bool has(shell::WindowEvent::DragPhase phase) const {
        return std::any_of(m_events.begin(), m_events.end(), [&](const auto& e) { return e.drag_phase == phase; });
    }
    // Counts the page's drop messages, whatever addresses they name.
    std::size_t drops_seen_by_page() const {
        return std::count_if(m_messages.begin(), m_messages.end(),
                             [](const std::string& m) { return m.starts_with("page saw a drop"); });
    }

    std::vector<shell::WindowEvent> m_events;
    GtkWidget* m_source = nullptr;
};

// A local file is taken by the shell, which reports Enter and a DragDrop Drop event with the
// file's path.
TEST_F(DragOntoTheView, FilesGoToTheShellAndNotToThePage) {
    const fs::path file = m_root / "dropped file.txt";
    std::ofstream(file) << "x";
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    ASSERT_NO_FATAL_FAILURE(drag(uri.get()));
    ASSERT_TRUE(iterate_until([&] { return has(shell::WindowEvent::DragPhase::Drop); }, std::chrono::seconds(20)))
        << m_events.size() << " drag events";
    EXPECT_TRUE(has(shell::WindowEvent::DragPhase::Enter));
    const auto drop = std::find_if(m_events.begin(), m_events.end(),
                                   [](const auto& e) { return e.drag_phase == shell::WindowEvent::DragPhase::Drop; });
    EXPECT_EQ(drop->kind, shell::WindowEvent::Kind::DragDrop);
    EXPECT_EQ(drop->paths, std::vector<std::string>{file.string()});
    EXPECT_FALSE(has(shell::WindowEvent::DragPhase::Leave)) << "the leave before a drop is not reported";
    // Round-trips a message after the drop, so that any drop message from the page would have
    // arrived by now.
    m_window->evaluate_script("window.ipc.postMessage('after drop')");
    ASSERT_TRUE(wait_message("after drop"));
    EXPECT_EQ(drops_seen_by_page(), 0u);
}

// Taking the file back out gives Enter and one final Leave with the path, and no Drop. The page
// still gets its dragleave.
TEST_F(DragOntoTheView, FilesTakenBackOutAreReportedAsLeavingWithoutADrop) {
    const fs::path file = m_root / "not dropped.txt";
    std::ofstream(file) << "x";
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    ASSERT_NO_FATAL_FAILURE(drag(uri.get(), Ending::BackOut));
    ASSERT_TRUE(iterate_until([&] { return has(shell::WindowEvent::DragPhase::Leave); }, std::chrono::seconds(20)))
        << m_events.size() << " drag events";
    ASSERT_TRUE(has(shell::WindowEvent::DragPhase::Enter));
    const shell::WindowEvent& leave = m_events.back();
    EXPECT_EQ(leave.kind, shell::WindowEvent::Kind::DragDrop);
    EXPECT_EQ(leave.drag_phase, shell::WindowEvent::DragPhase::Leave) << "the leave is the drag's last event";
    EXPECT_EQ(leave.paths, std::vector<std::string>{file.string()});
    // The engine, which saw the drag's motion, learns that it left as well.
    EXPECT_TRUE(wait_message("page saw a dragleave")) << ::testing::PrintToString(m_messages);
    // The release over the source ends the drag without a drop anywhere.
    iterate_until([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(has(shell::WindowEvent::DragPhase::Drop));
    // Exactly one Leave, and the release over the source adds none.
    EXPECT_EQ(std::count_if(m_events.begin(), m_events.end(),
                            [](const auto& e) { return e.drag_phase == shell::WindowEvent::DragPhase::Leave; }),
              1);
}

// A web address names no local file, so the page's drop handler gets it, and the shell sends no
// DragDrop event at all.
TEST_F(DragOntoTheView, ALinkIsLeftToThePageAndTheShellReportsNothing) {
    ASSERT_NO_FATAL_FAILURE(drag("https://example.com/somewhere"));
    EXPECT_TRUE(wait_message("page saw a drop: https://example.com/somewhere")) << ::testing::PrintToString(m_messages);
    EXPECT_EQ(drops_seen_by_page(), 1u);
    EXPECT_TRUE(std::none_of(m_events.begin(), m_events.end(),
                             [](const auto& e) { return e.kind == shell::WindowEvent::Kind::DragDrop; }))
        << m_events.size() << " drag events of the shell";
}

// window.close() from the page destroys the web view, which then reads as null, while the GTK
// window stays shown.
TEST_F(WindowOnDisplay, ClosingFromThePageDestroysOnlyTheWebView) {
    ASSERT_NO_FATAL_FAILURE(create());
    m_window->evaluate_script("window.close()");
    ASSERT_TRUE(iterate_until([&] { return m_window->web_view() == nullptr; }));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(m_window->gtk_window())));
    // Evaluating a script once the web view is gone is accepted; no message is expected.
    m_window->evaluate_script("window.ipc.postMessage('nobody hears this')");
}

} // namespace
} // namespace brisquel::webview

// InitGoogleTest runs first and strips its own flags from argv before GTK parses it.
// gtk_init_check returns false instead of exiting when no display is available.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run this under tests/run-headless.sh\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
