// A test-only program: the shell with the product's context and window "main", driven line by line
// from standard input so that end-to-end tests can post window requests from a thread of their
// choice. Not a configuration of the product: it registers no program component, only a probe.
//
// Input, one command line at a time:  <thread> <op>[;<op>...]
//   thread: "worker" (this reader thread, not the main thread), "main" (run on the main thread
//   from an idle callback; the ops of one line run back to back there) or "settled" (like "main",
//   but from a low-priority idle callback, which runs only once the loop has nothing more urgent:
//   every windowing request queued before the line was sent has run by then)
//   op: minimize, unminimize, maximize, unmaximize, show, hide, set_focus, close, start_dragging,
//   set_size W H, is_maximized, is_minimized, is_visible, is_decorated, is_fullscreen,
//   set_fullscreen 0|1, inner_size, outer_position, monitors, make_unresizable, is_resizable,
//   prevent_exit 0|1, veto_close 0|1, listen_while_closing 0|1, quit
// Output, one line per op: "<op> -> ok", "<op> -> <value>" or "<op> -> error: <text>"; and one line
// per observed event: "listener <kind>", "event <kind>"; at start "ready" (window "main" exists),
// "asset store set up" and "event ready", in the order they happen; "resizable true|false turn N"
// whenever the GTK window's resizable flag changes, N counting the main loop's turns; and
// "button-press N" when a widget of the window receives a press of mouse button N.

#include "bridge/bootstrap.hpp"
#include "bridge/invocation_key.hpp"
#include "config/app_context.hpp"
#include "shell/builder.hpp"
#include "shell/shell.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brisquel;

std::mutex g_output_mutex;
std::shared_ptr<shell::WindowOps> g_window; // kept after the window is gone: stale requests
std::atomic<bool> g_prevent_exit{false};
std::atomic<bool> g_veto_close{false};
// The window's listener adds another listener from inside close-requested handling (main thread).
std::atomic<bool> g_listen_while_closing{false};

void say(const std::string& line) {
    std::lock_guard lock(g_output_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string text(const Result<>& r) { return r ? "ok" : "error: " + r.error().message; }
std::string text(const Result<bool>& r) { return r ? (*r ? "true" : "false") : "error: " + r.error().message; }
std::string text(const Result<shell::PhysicalSize>& r) {
    return r ? std::to_string(r->width) + "x" + std::to_string(r->height) : "error: " + r.error().message;
}
std::string text(const Result<shell::PhysicalPosition>& r) {
    return r ? std::to_string(r->x) + "," + std::to_string(r->y) : "error: " + r.error().message;
}

GtkWindow* gtk_main_window() {
    GtkApplication* app = GTK_APPLICATION(g_application_get_default());
    GList* windows = app ? gtk_application_get_windows(app) : nullptr;
    return windows ? GTK_WINDOW(windows->data) : nullptr;
}

std::string run_op(const std::string& op_line) {
    std::istringstream in(op_line);
    std::string op;
    in >> op;
    shell::WindowOps& w = *g_window;
    if (op == "minimize") return text(w.minimize());
    if (op == "unminimize") return text(w.unminimize());
    if (op == "maximize") return text(w.maximize());
    if (op == "unmaximize") return text(w.unmaximize());
    if (op == "show") return text(w.show());
    if (op == "hide") return text(w.hide());
    if (op == "set_focus") return text(w.set_focus());
    if (op == "close") return text(w.close());
    if (op == "start_dragging") return text(w.start_dragging());
    if (op == "set_size") {
        std::uint32_t width = 0, height = 0;
        in >> width >> height;
        return text(w.set_size(shell::PhysicalSize{width, height}));
    }
    if (op == "set_fullscreen") {
        int on = 0;
        in >> on;
        return text(w.set_fullscreen(on != 0));
    }
    if (op == "is_maximized") return text(w.is_maximized());
    if (op == "is_minimized") return text(w.is_minimized());
    if (op == "is_visible") return text(w.is_visible());
    if (op == "is_decorated") return text(w.is_decorated());
    if (op == "is_fullscreen") return text(w.is_fullscreen());
    if (op == "inner_size") return text(w.inner_size());
    if (op == "outer_position") return text(w.outer_position());
    if (op == "monitors") {
        auto monitors = w.available_monitors();
        if (!monitors)
            return "error: " + monitors.error().message;
        std::string out;
        for (const auto& m : *monitors)
            out += std::to_string(m.position.x) + "," + std::to_string(m.position.y) + "+" +
                   std::to_string(m.size.width) + "x" + std::to_string(m.size.height) + " ";
        return out.empty() ? "none" : out;
    }
    // The probe's switches: "<name> 0|1".
    for (auto [name, flag] : {std::pair{"prevent_exit", &g_prevent_exit}, std::pair{"veto_close", &g_veto_close},
                              std::pair{"listen_while_closing", &g_listen_while_closing}}) {
        if (op != name)
            continue;
        int on = 0;
        in >> on;
        *flag = on != 0;
        return "ok";
    }
    // Direct GTK access, main thread only: what the window requests do not offer.
    if (op == "make_unresizable") {
        if (GtkWindow* gtk = gtk_main_window())
            gtk_window_set_resizable(gtk, FALSE);
        return "ok";
    }
    if (op == "is_resizable") {
        GtkWindow* gtk = gtk_main_window();
        return gtk ? (gtk_window_get_resizable(gtk) ? "true" : "false") : "error: no window";
    }
    if (op == "quit") {
        g_application_quit(g_application_get_default());
        return "ok";
    }
    return "error: unknown op";
}

std::vector<std::string> split_ops(const std::string& ops) {
    std::vector<std::string> out;
    std::istringstream in(ops);
    for (std::string op; std::getline(in, op, ';');)
        out.push_back(op);
    return out;
}

struct MainJob {
    std::vector<std::string> ops;
    std::promise<void> done;
};

void run_on_main(std::vector<std::string> ops, int priority) {
    // The idle callback owns the job; the future outlives it if the wait below gives up first.
    auto job = std::make_unique<MainJob>(MainJob{std::move(ops), {}});
    std::future<void> finished = job->done.get_future();
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            MainJob& job = *static_cast<MainJob*>(data);
            for (const auto& op : job.ops)
                say(op + " -> " + run_op(op));
            job.done.set_value();
            return G_SOURCE_REMOVE;
        },
        job.release(), [](gpointer data) { std::unique_ptr<MainJob> owned(static_cast<MainJob*>(data)); });
    // The loop may end before the idle callback runs; then nothing more is answered.
    finished.wait_for(std::chrono::seconds(10));
}

// Counts the main loop's turns: GLib prepares every source of the highest priority at the start of
// each turn. The source never becomes ready, so it costs nothing while the loop sleeps.
std::atomic<unsigned> g_turn{0};

void count_turns() {
    static GSourceFuncs funcs = {
        [](GSource*, gint* timeout) -> gboolean {
            *timeout = -1;
            ++g_turn;
            return FALSE;
        },
        [](GSource*) -> gboolean { return FALSE; },
        [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
        nullptr, nullptr, nullptr,
    };
    GSource* source = g_source_new(&funcs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void read_commands() {
    for (std::string line; std::getline(std::cin, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string thread = line.substr(0, space);
        auto ops = split_ops(line.substr(space + 1));
        if (thread == "main") {
            run_on_main(std::move(ops), G_PRIORITY_DEFAULT);
        } else if (thread == "settled") {
            run_on_main(std::move(ops), G_PRIORITY_LOW);
        } else {
            for (const auto& op : ops)
                say(op + " -> " + run_op(op));
        }
    }
}

const char* kind_name(const shell::WindowEvent& e) {
    switch (e.kind) {
    case shell::WindowEvent::Kind::CloseRequested: return "close-requested";
    case shell::WindowEvent::Kind::Moved: return "moved";
    case shell::WindowEvent::Kind::Resized: return "resized";
    case shell::WindowEvent::Kind::Focused: return "focused";
    default: return "other";
    }
}

} // namespace

int main() {
    auto key = bridge::make_invocation_key();
    auto script = key ? bridge::render_bootstrap_script(*key) : std::unexpected(key.error());
    // The probe's store reports its set-up step, so the order of the ready handling shows.
    auto context = config::build_app_context(config::AssetStore({}, {}, [] { say("asset store set up"); }));
    if (!script || !context) {
        std::fputs("probe: start-up failed\n", stderr);
        return 2;
    }
    shell::ShellBuilder builder(std::move(*key), std::move(*script));
    shell::ComponentHooks hooks;
    hooks.window_ready = [](const std::shared_ptr<shell::WindowOps>& window) {
        g_window = window;
        (void)window->add_event_listener([](const shell::WindowEvent& e) {
            if (e.kind != shell::WindowEvent::Kind::CloseRequested)
                return;
            say(std::string("listener ") + kind_name(e));
            if (g_veto_close)
                e.prevent_close();
            if (g_listen_while_closing)
                say("add_event_listener -> " + text(g_window->add_event_listener([](const shell::WindowEvent&) {})));
        });
        if (GtkWindow* gtk = gtk_main_window()) {
            g_signal_connect(gtk, "notify::resizable", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                                 say(std::string("resizable ") + (gtk_window_get_resizable(GTK_WINDOW(object)) ? "true" : "false") +
                                     " turn " + std::to_string(g_turn.load()));
                             }),
                             nullptr);
        }
        // One line per press, however far it travels up the widget tree.
        g_signal_add_emission_hook(
            g_signal_lookup("button-press-event", GTK_TYPE_WIDGET), 0,
            +[](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
                static guint32 last_time = 0;
                const auto* press = static_cast<const GdkEventButton*>(g_value_get_boxed(&params[1]));
                if (press != nullptr && press->type == GDK_BUTTON_PRESS && press->time != last_time) {
                    last_time = press->time;
                    say("button-press " + std::to_string(press->button));
                }
                return TRUE;
            },
            nullptr, nullptr);
        count_turns();
        std::thread(read_commands).detach();
        say("ready");
    };
    hooks.run_event = [](shell::AppHandle&, const shell::RunEvent& event) {
        switch (event.kind) {
        case shell::RunEvent::Kind::Ready:
            say("event ready");
            break;
        case shell::RunEvent::Kind::ExitRequested:
            say("event exit-requested");
            if (g_prevent_exit)
                event.prevent_exit();
            break;
        case shell::RunEvent::Kind::Exit:
            say("event exit");
            // The loop has ended: a request now cannot be posted.
            if (g_window)
                say("after-exit minimize -> " + text(g_window->minimize()));
            break;
        case shell::RunEvent::Kind::WindowEvent:
            if (event.window_event && event.window_event->kind == shell::WindowEvent::Kind::CloseRequested)
                say(std::string("event ") + kind_name(*event.window_event));
            break;
        default:
            break;
        }
    };
    auto probe = shell::ShellComponent::create("probe", std::move(hooks));
    builder.add(std::move(*probe));
    auto built = shell::Shell::build(std::move(builder), std::move(*context));
    if (!built) {
        std::fputs((built.error().message + "\n").c_str(), stderr);
        return 101;
    }
    built->run([](shell::AppHandle&, const shell::RunEvent&) {});
}
