/*
 * Creates a top-level GTK window holding one WebKit web view and hands it out as a MainWindow.
 * create_window checks its arguments and resolves the address, data directory and injected
 * scripts. create_native_window then builds and configures the window, and create_web_view builds
 * the view with its web context, handlers, user scripts and custom schemes. One WebViewState is
 * shared by every handler and by the returned window object. It carries the hooks, the view
 * pointer (cleared when the view is destroyed), the scripts held until the first commit, and the
 * history-button state.
 */
#include "webview/main_window.hpp"

#include "common/gobject_ptr.hpp"
#include "config/app_context.hpp"
#include "config/window_location.hpp"
#include "webview/automation.hpp"
#include "webview/centring.hpp"
#include "webview/color_scheme_portal.hpp"
#include "webview/drag_drop.hpp"
#include "webview/injected_scripts.hpp"
#include "webview/maximize_steps.hpp"
#include "webview/mouse_event_script.hpp"
#include "webview/scheme.hpp"
#include "webview/scheme_response.hpp"
#include "webview/signal_data.hpp"
#include "webview/web_data_dir.hpp"
#include "webview/window_label.hpp"
#include "webview/window_style.hpp"

#include "bridge/page_scripts.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>
#include <limits>

namespace brisquel::webview {

namespace {

constexpr const char* ipc_scheme = "ipc";
// This name must match the detail in the "script-message-received::ipc" connection in
// create_web_view.
constexpr const char* message_handler_name = "ipc";

// What the web view's handlers share with the window object handed to the shell.
struct WebViewState {
    std::string label;
    WindowHooks hooks;
    WebKitWebView* web_view = nullptr; // null once the widget is destroyed
    // Set by the window's destroy handler; the tasks posted at creation check it before touching
    // the window.
    bool window_destroyed = false;
    bool committed = false;            // the first load has been committed
    std::vector<std::string> held;     // scripts waiting for that commit
    bool back_held = false;            // buttons 8 and 9, which carry no modifier bit
    bool forward_held = false;
    // Decides, from each history-button report, which click count the page is told, if any.
    ClickCounts clicks;
};

// No cancellable and no callback, so the script's result and any error are dropped.
void run_script(WebKitWebView* web_view, const std::string& script) {
    webkit_web_view_evaluate_javascript(web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// Scripts evaluated before the first load commits are kept in held and run in arrival order on
// commit. Once the view is gone they are dropped.
void evaluate(WebViewState& state, std::string script) {
    if (state.web_view == nullptr)
        return;
    if (!state.committed) {
        state.held.push_back(std::move(script));
        return;
    }
    run_script(state.web_view, script);
}

// ---- web view handlers -----------------------------------------------------------------------

void on_web_view_destroy(GtkWidget*, gpointer data) {
    WebViewState& state = shared_state<WebViewState>(data);
    state.web_view = nullptr;
    // With no view left, on_load_changed cannot run the held scripts, so they are freed here.
    state.held.clear();
}

void on_window_destroy(GtkWidget*, gpointer data) { shared_state<WebViewState>(data).window_destroyed = true; }

gboolean on_close(WebKitWebView* web_view, gpointer) {
    // The page closes its web view only; the window stays, showing its background.
    gtk_widget_destroy(GTK_WIDGET(web_view));
    // Returning TRUE marks the close as handled.
    return TRUE;
}

// Under automation a close comes from the driver's session closing its browsing context (or from
// the page, which the engine does not tell apart), or from the session's end when its driver
// goes away without closing anything (a driver killed mid-session). The web view is the last
// holder of its web context, and with the context goes the automation session: destroying the
// view inside the engine's close would end the session before it answers the driver, which then
// waits forever. So the view stays until the window closes the way a user's close does, on a
// later turn. When both ask, the second request finds the window gone and is dropped.
void close_for_driver(const WebViewState& state) {
    // Without a close_window hook, a driver's close does nothing.
    if (state.hooks.close_window)
        state.hooks.close_window();
}

gboolean on_automated_close(WebKitWebView*, gpointer data) {
    close_for_driver(shared_state<WebViewState>(data));
    return TRUE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    WebViewState& state = shared_state<WebViewState>(data);
    // Only the first commit runs held scripts. After it, evaluate runs scripts at once, so later
    // commits find nothing held.
    if (event != WEBKIT_LOAD_COMMITTED || state.committed)
        return;
    state.committed = true;
    // std::exchange leaves held empty for good, in step with committed.
    for (const std::string& script : std::exchange(state.held, {}))
        run_script(web_view, script);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Only navigation actions are decided here. FALSE leaves every other decision type to the
    // engine's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    // No component of this program refuses a navigation: every address the engine handles loads.
    webkit_policy_decision_use(decision);
    return TRUE;
}

// Press, double or triple press, and release each map to a kind. Any other event type, or an event
// without a button, gives nothing. When the event carries no click count, the report keeps its
// default.
std::optional<ButtonReport> button_report(const GdkEvent* event) {
    ButtonReport report;
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
        report.kind = ButtonReport::Kind::Press;
        break;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        report.kind = ButtonReport::Kind::MultiPress;
        break;
    case GDK_BUTTON_RELEASE:
        report.kind = ButtonReport::Kind::Release;
        break;
    default:
        return std::nullopt;
    }
    guint button = 0;
    guint count = 0;
    if (!gdk_event_get_button(event, &button))
        return std::nullopt;
    if (gdk_event_get_click_count(event, &count))
        report.click_count = static_cast<int>(count);
    report.button = button;
    return report;
}

// GTK queues a double or triple press right behind the press it completes.
std::optional<ButtonReport> queued_report() {
    // Peeking leaves the queued event in place for its own handler. The copy it returns is freed
    // by GPtr.
    const GPtr<GdkEvent, gdk_event_free> next(gdk_event_peek());
    return next ? button_report(next.get()) : std::nullopt;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    // Buttons rejected by is_history_button go on to the engine. The others are stopped here
    // (TRUE) even when nothing is reported, and reach the page only through the script below.
    if (!is_history_button(event->button))
        return FALSE;
    WebViewState& state = shared_state<WebViewState>(data);
    const std::optional<ButtonReport> report = button_report(reinterpret_cast<const GdkEvent*>(event));
    if (!report)
        return TRUE;
    const bool is_press = report->kind == ButtonReport::Kind::Press;
    // Only a single press looks at the queued event, so ClickCounts can see a double or triple
    // press that completes it. When page_count gives nothing, the page is told nothing.
    const std::optional<int> count = state.clicks.page_count(*report, is_press ? queued_report() : std::nullopt);
    if (!count)
        return TRUE;
    PointerButtonEvent pointer;
    pointer.phase = is_press ? PointerButtonEvent::Phase::Press : PointerButtonEvent::Phase::Release;
    pointer.button = event->button;
    pointer.click_count = *count;
    pointer.x = event->x;
    pointer.y = event->y;
    pointer.primary_held = (event->state & GDK_BUTTON1_MASK) != 0;
    pointer.middle_held = (event->state & GDK_BUTTON2_MASK) != 0;
    pointer.secondary_held = (event->state & GDK_BUTTON3_MASK) != 0;
    // Both flags reflect the state before this event: a press of 8 reports back_held as it was
    // before the press.
    pointer.back_held = state.back_held;
    pointer.forward_held = state.forward_held;
    pointer.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    pointer.shift = (event->state & GDK_SHIFT_MASK) != 0;
    pointer.alt = (event->state & GDK_MOD1_MASK) != 0;
    pointer.meta = (event->state & GDK_SUPER_MASK) != 0;
    (event->button == 8 ? state.back_held : state.forward_held) = is_press;
    // Goes through evaluate, so a click before the first commit waits with the other held scripts.
    evaluate(state, mouse_event_script(pointer));
    return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    WebViewState& state = shared_state<WebViewState>(data);
    if (!state.hooks.script_message)
        return;
    // A value with no string form becomes an empty string, and so does the address of a view
    // already destroyed.
    GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
    const char* uri = state.web_view ? webkit_web_view_get_uri(state.web_view) : nullptr;
    state.hooks.script_message(text ? text.get() : "", uri ? uri : "");
}

// ---- the window object -------------------------------------------------------------------------

class GtkMainWindow final : public MainWindow {
  public:
    GtkMainWindow(GObjectPtr<GtkWindow> window, std::shared_ptr<WebViewState> state)
        : m_window(std::move(window)), m_state(std::move(state)) {}

    GtkWindow* gtk_window() const override { return m_window.get(); }
    // Null once the view is destroyed, for example after the page closed it.
    WebKitWebView* web_view() const override { return m_state->web_view; }
    void evaluate_script(std::string script) override { evaluate(*m_state, std::move(script)); }

  private:
    GObjectPtr<GtkWindow> m_window;
    // The same state the handlers were connected with, so the handlers and this object see the
    // same view pointer and held scripts.
    std::shared_ptr<WebViewState> m_state;
};

// ---- creation steps ------------------------------------------------------------------------------

std::optional<LogicalPoint> initial_position(const config::WindowDefinition& def) {
    // Without centring, a position is used only when both x and y are given; either one alone
    // leaves placement to the window system.
    if (!def.center) {
        if (def.x && def.y)
            return LogicalPoint{static_cast<std::int32_t>(*def.x), static_cast<std::int32_t>(*def.y)};
        return std::nullopt;
    }
    // With no display or no primary monitor, centred_position gets no work area and a scale of 1.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    std::optional<WorkArea> area;
    int scale = 1;
    if (monitor != nullptr) {
        GdkRectangle rect{};
        gdk_monitor_get_workarea(monitor, &rect);
        area = WorkArea{rect.x, rect.y, rect.width, rect.height};
        scale = gdk_monitor_get_scale_factor(monitor);
    }
    return centred_position(area, scale,
                            {def.width, def.height, def.minWidth, def.minHeight, def.maxWidth, def.maxHeight});
}

// Truncates toward zero (a min width of 400.7 becomes 400). A missing side takes the given
// extreme.
int hint_side(const std::optional<double>& side, int missing) {
    return side ? static_cast<int>(*side) : missing;
}

void set_size_hints(GtkWindow* window, const config::WindowDefinition& def) {
    GdkGeometry geometry{};
    int flags = 0;
    geometry.min_width = hint_side(def.minWidth, INT_MIN);
    geometry.min_height = hint_side(def.minHeight, INT_MIN);
    geometry.max_width = hint_side(def.maxWidth, INT_MAX);
    geometry.max_height = hint_side(def.maxHeight, INT_MAX);
    // A pair's flag is set when either of its sides is given, and the missing side keeps its
    // extreme. For example, minWidth 300 alone sends a minimum of 300 by INT_MIN.
    if (def.minWidth || def.minHeight)
        flags |= GDK_HINT_MIN_SIZE;
    if (def.maxWidth || def.maxHeight)
        flags |= GDK_HINT_MAX_SIZE;
    // With no limits configured, no geometry hints are set at all.
    if (flags != 0)
        gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(flags));
}

void set_icon(GtkWindow* window, const config::AppContext& context) {
    if (!context.default_window_icon)
        return;
    const config::RgbaImage& icon = *context.default_window_icon;
    // The pixels stay in the program's constant data, so the image needs no release function.
    GObjectPtr<GdkPixbuf> pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_icon(window, pixbuf.get());
}

// A window created without focus may still take it once it is on screen.
gboolean on_first_draw(GtkWidget* widget, cairo_t*, gpointer) {
    gtk_window_set_accept_focus(GTK_WINDOW(widget), TRUE);
    // Disconnecting itself makes focus acceptance happen once, on the first draw only.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), nullptr);
    // FALSE lets the window's drawing carry on.
    return FALSE;
}

void accept_focus_after_first_draw(GtkWindow* window) {
    g_signal_connect(window, "draw", G_CALLBACK(on_first_draw), nullptr);
}

Result<GObjectPtr<GtkWindow>> create_native_window(const CreateWindowArgs& args, const std::optional<LogicalPoint>& position,
                                                   const std::shared_ptr<WebViewState>& state, GtkWidget*& box) {
    const config::WindowDefinition& def = *args.definition;
    GtkWidget* widget = args.application ? gtk_application_window_new(args.application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Toplevels are owned by GTK; this reference keeps the object valid for the window handle.
    GObjectPtr<GtkWindow> window = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(widget));
    GtkWindow* w = window.get();
    connect_shared(w, "destroy", G_CALLBACK(on_window_destroy), state);

    // Focus is accepted at creation only when the window both takes focus and is focusable. A
    // focusable window that does not take focus gets it after its first draw; an unfocusable one
    // never does.
    gtk_window_set_accept_focus(w, def.focus && def.focusable);
    if (!def.focus && def.focusable)
        accept_focus_after_first_draw(w);
    gtk_window_set_default_size(w, 1, 1);
    // The configured size goes in as a resize truncated to whole pixels, so 800.5 gives 800; the
    // default size stays 1 by 1.
    gtk_window_resize(w, static_cast<int>(def.width), static_cast<int>(def.height));
    // A maximized window passes resizability to maximize_by_idle_steps instead of having it set
    // here.
    if (def.maximized)
        maximize_by_idle_steps(w, def.resizable, G_PRIORITY_HIGH_IDLE);
    else
        gtk_window_set_resizable(w, def.resizable);
    gtk_window_set_deletable(w, def.closable);
    if (def.transparent) {
        // Without an RGBA visual the window keeps its default visual and is only marked
        // app-paintable.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, rgba);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    set_size_hints(w, def);
    if (position)
        gtk_window_move(w, position->x, position->y);
    // Handed back through the box parameter; create_web_view packs the web view into it.
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w), box);
    gtk_window_set_title(w, def.title.c_str());
    if (def.fullscreen)
        gtk_window_fullscreen(w);
    // The frame is settled before the window is first shown: on Wayland GTK draws the title bar
    // itself, and a window shown with it keeps the bar's height in its content when the bar is
    // then taken away. Under X the window manager frames the window, so the order makes no
    // difference there.
    gtk_window_set_decorated(w, def.decorations);
    gtk_widget_set_visible(widget, def.visible);
    if (def.alwaysOnTop)
        gtk_window_set_keep_above(w, TRUE);
    if (def.alwaysOnBottom)
        gtk_window_set_keep_below(w, TRUE);
    if (def.visibleOnAllWorkspaces)
        gtk_window_stick(w);
    // An explicit theme sets GTK's dark preference for the whole process. Without one, the
    // portal's setting is followed, which only the first call to follow_portal_color_scheme
    // starts.
    if (def.theme)
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     *def.theme == config::Theme::Dark ? TRUE : FALSE, nullptr);
    else
        follow_portal_color_scheme();
    // The widget's visibility was already set above; show_all also shows the box inside it.
    if (def.visible)
        gtk_widget_show_all(widget);
    if (args.hooks.connect_window_events)
        args.hooks.connect_window_events(w);
    set_icon(w, *args.context);

    create_window_style_provider(w);
    // The taskbar and pager hints and the background are applied on a later turn through the post
    // hook. Each closure holds its own window reference and the shared state, so it can check
    // window_destroyed first.
    const bool skip_taskbar = def.skipTaskbar;
    GObjectPtr<GtkWindow> for_hints = GObjectPtr<GtkWindow>::ref(w);
    state->hooks.post([state, window = std::make_shared<GObjectPtr<GtkWindow>>(std::move(for_hints)), skip_taskbar] {
        if (state->window_destroyed)
            return;
        gtk_window_set_skip_taskbar_hint(window->get(), skip_taskbar);
        gtk_window_set_skip_pager_hint(window->get(), skip_taskbar);
    });
    const std::optional<config::Rgba> colour = def.backgroundColor;
    state->hooks.post([state, window = std::make_shared<GObjectPtr<GtkWindow>>(GObjectPtr<GtkWindow>::ref(w)), colour] {
        if (state->window_destroyed)
            return;
        set_window_background(window->get(), colour);
    });
    return window;
}

// An ephemeral context takes precedence over a data directory. With a directory, website data and
// cache share it and cookies go to a text file inside it (/d gives /d/cookies). With neither, a
// default context is created.
GObjectPtr<WebKitWebContext> create_web_context(const std::optional<std::string>& data_dir, bool ephemeral) {
    GObjectPtr<WebKitWebContext> web_context;
    if (ephemeral) {
        web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    } else if (data_dir) {
        GObjectPtr<WebKitWebsiteDataManager> manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new("base-data-directory", data_dir->c_str(), "base-cache-directory",
                                            data_dir->c_str(), nullptr));
        web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
        const std::string cookies = *data_dir + "/cookies";
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context.get()),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    } else {
        web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    }
    // The call is deprecated, so its warning is silenced only around it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_web_context_set_use_system_appearance_for_scrollbars(web_context.get(), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return web_context;
}

// WebGL, Web Audio and the page cache are switched on and swipe navigation off for every window.
// JavaScript is only ever switched off, never back on.
void apply_settings(WebKitWebView* web_view, const config::WindowDefinition& def) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    if (def.userAgent)
        webkit_settings_set_user_agent(settings, def.userAgent->c_str());
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (def.javascriptDisabled)
        webkit_settings_set_enable_javascript(settings, FALSE);
    if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(web_view))
        webkit_input_method_context_set_enable_preedit(im, FALSE);
}

void add_user_script(WebKitUserContentManager* manager, const std::string& source) {
    // Injected into the top frame only, at document start, with no allow or block lists.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference, so this one is dropped right away.
    webkit_user_script_unref(script);
}

// Process-wide: automation is offered to the first web context only.
bool s_web_context_made = false;

// A driver's session gets this window's own web view, while there is one, and its end closes the
// window.
AutomationTarget automation_target(const std::shared_ptr<WebViewState>& state) {
    // Both closures hold the state weakly. Once it is gone, main_view gives null and
    // session_closing does nothing.
    AutomationTarget target;
    target.main_view = [weak = std::weak_ptr<WebViewState>(state)] {
        const std::shared_ptr<WebViewState> live = weak.lock();
        return live ? live->web_view : nullptr;
    };
    target.session_closing = [weak = std::weak_ptr<WebViewState>(state)] {
        if (const std::shared_ptr<WebViewState> live = weak.lock())
            close_for_driver(*live);
    };
    return target;
}

Result<> create_web_view(const CreateWindowArgs& args, const std::optional<std::string>& data_dir, bool automation,
                         const std::vector<std::string>& scripts, const std::string& address, GtkWidget* box,
                         const std::shared_ptr<WebViewState>& state) {
    const config::WindowDefinition& def = *args.definition;
    // A driven window always gets an ephemeral context, like a private one.
    GObjectPtr<WebKitWebContext> web_context = create_web_context(data_dir, def.incognito || automation);
    // Set even without automation, so later windows pass false to
    // automation_switch_from_environment.
    s_web_context_made = true;
    if (automation)
        allow_automation(web_context.get(), args.context->info, automation_target(state));

    GObjectPtr<WebKitUserContentManager> content =
        GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(), "web-context",
                                                web_context.get(), "is-controlled-by-automation", automation,
                                                "website-policies", policies, nullptr));
    g_object_unref(policies);
    // Held until the box takes it, so a failure below can destroy it cleanly.
    GObjectPtr<GtkWidget> held = GObjectPtr<GtkWidget>::adopt(widget);
    WebKitWebView* web_view = WEBKIT_WEB_VIEW(widget);
    // Set before any handler is connected, so every handler and evaluate see the view from the
    // start.
    state->web_view = web_view;
    connect_shared(widget, "destroy", G_CALLBACK(on_web_view_destroy), state);
    // Destroying the widget fires on_web_view_destroy, which clears the state's view pointer and
    // held scripts before the error is returned.
    auto fail_with = [&](std::string message) -> Result<> {
        gtk_widget_destroy(widget);
        return fail(ErrorKind::Glib, std::move(message));
    };

    if (def.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web_view, &clear);
    } else if (def.backgroundColor) {
        const config::Rgba& c = *def.backgroundColor;
        const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
        webkit_web_view_set_background_color(web_view, &rgba);
    }
    apply_settings(web_view, def);

    // A driven view waits for the window to close; otherwise the page's close destroys only the
    // view.
    if (automation)
        connect_shared(widget, "close", G_CALLBACK(on_automated_close), state);
    else
        g_signal_connect(widget, "close", G_CALLBACK(on_close), nullptr);
    // Button 1 motion is requested along with press and release; both button signals go to
    // on_button.
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    connect_shared(widget, "button-press-event", G_CALLBACK(on_button), state);
    connect_shared(widget, "button-release-event", G_CALLBACK(on_button), state);
    connect_shared(widget, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(widget, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    // Without this registration the "script-message-received::ipc" signal below would never fire.
    if (!webkit_user_content_manager_register_script_message_handler(content.get(), message_handler_name))
        return fail_with("could not register the script-message handler \"ipc\"");
    connect_shared(content.get(), "script-message-received::ipc", G_CALLBACK(on_script_message), state);

    // Without drag-and-drop enabled, connect_file_drops is never called and every drag is left to
    // the engine.
    if (def.dragDropEnabled) {
        std::function<void(shell::WindowEvent)> report = args.hooks.window_event;
        connect_file_drops(widget, std::move(report));
    }
    gtk_box_pack_start(GTK_BOX(box), widget, TRUE, TRUE, 0);

    // The message bridge goes in before the injected scripts, which keep the order
    // injected_scripts gave them.
    add_user_script(content.get(), std::string(scripts::message_bridge));
    for (const std::string& script : scripts)
        add_user_script(content.get(), script);

    SchemeHandler ipc = args.hooks.ipc_scheme;
    // Without an ipc_scheme hook, every ipc request is answered with status 500 and a plain-text
    // message.
    if (!ipc)
        ipc = [](SchemeRequest, SchemeRespond respond) {
            std::string_view text = "the page bridge is not available";
            respond(SchemeResponse{500, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}});
        };
    register_custom_scheme(web_context.get(), ipc_scheme, state->label, std::move(ipc));
    const config::AssetStore* assets = &args.context->assets;
    // Each asset request is answered from the application context's asset store by its URI; the
    // lambda keeps a pointer to that store.
    register_custom_scheme(web_context.get(), std::string(config::asset_scheme).c_str(), state->label,
                           [assets](SchemeRequest request, SchemeRespond respond) {
                               respond(asset_response(*assets, request.uri));
                           });

    // The load starts before the view is shown; scripts evaluated until its first commit are held.
    webkit_web_view_load_uri(web_view, address.c_str());
    gtk_widget_show_all(widget);
    if (def.focus)
        gtk_widget_grab_focus(widget);
    return {};
}

} // namespace

Result<std::unique_ptr<MainWindow>> create_window(CreateWindowArgs args) {
    // A definition and an application context are both required, and nothing is created without
    // them.
    if (args.definition == nullptr || args.context == nullptr)
        return fail(ErrorKind::InvalidArgs, "window creation needs a definition and an application context");
    const config::WindowDefinition& def = *args.definition;
    const config::AppContext& context = *args.context;

    BRISQUEL_TRY_VOID(check_window_label(def.label));
    const std::string address =
        BRISQUEL_TRY(config::window_location(def.url, context.config.build.frontend_location)).to_string();
    // Automation can be switched on only while no web context has been made in this process.
    const bool automation = automation_switch_from_environment(!s_web_context_made);
    // A private window keeps nothing, so it resolves no directory. Nor does a driven one: it may
    // run beside the user's own instance, whose cookies, storage and cache it must neither read
    // nor change.
    std::optional<std::string> data_dir;
    // An explicit data directory wins over the one derived from the application identifier.
    if (!def.incognito && !automation)
        data_dir = def.dataDirectory ? def.dataDirectory : web_data_directory(context.config.identifier);
    if (data_dir)
        BRISQUEL_TRY_VOID(prepare_web_data_directory(*data_dir));

    InjectedScriptInputs inputs;
    inputs.window_label = def.label;
    // The window and its single web view share one label.
    inputs.webview_label = def.label;
    inputs.bootstrap_script = args.bootstrap_script;
    inputs.component_scripts = args.component_scripts;
    inputs.page_api_scripts = context.page_api_scripts;
    inputs.zoom_hotkeys = def.zoomHotkeysEnabled;
    inputs.freeze_prototype = context.config.app.security.freeze_prototype;
    const std::vector<std::string> scripts = BRISQUEL_TRY(injected_scripts(inputs));

    // Computed before the window exists; centring reads the primary monitor's work area at this
    // point.
    const std::optional<LogicalPoint> position = initial_position(def);

    auto state = std::make_shared<WebViewState>();
    state->label = def.label;
    state->hooks = args.hooks;
    GtkWidget* box = nullptr;
    // The box created here is filled by create_web_view.
    GObjectPtr<GtkWindow> window = BRISQUEL_TRY(create_native_window(args, position, state, box));
    BRISQUEL_TRY_VOID(create_web_view(args, data_dir, automation, scripts, address, box, state));
    return std::make_unique<GtkMainWindow>(std::move(window), std::move(state));
}

} // namespace brisquel::webview
