/*
 * Implements the shell core: building the GTK backend and application, adding and setting up
 * components, running the application loop, handling loop messages and keeping the window
 * directory. Building must go init_backend, add_own_components, run_setup_pass, then run. The
 * application's activate signal calls on_ready once, which creates the configured windows, runs
 * the app setup and delivers Ready. An exit request is offered to components and the callback;
 * unless one prevents it, its code is kept and the application quits, after which run closes the
 * queue, delivers Exit and ends the process. The window directory is a mutex-guarded copy of the
 * open windows that any thread can search, while the window map itself stays on the main thread.
 */
#include "shell/shell_core.hpp"

#include "bridge/bridge.hpp"
#include "shell/application_id.hpp"
#include "shell/application_registration.hpp"
#include "shell/app_handle.hpp"
#include "shell/fatal.hpp"
#include "shell/overloaded.hpp"
#include "shell/shell_wiring.hpp"
#include "shell/window_handle.hpp"
#include "webview/main_window.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace brisquel::shell {

namespace {

// On Linux the main thread's thread id equals the process id, so this compares them.
bool is_process_main_thread() { return syscall(SYS_gettid) == getpid(); }

} // namespace

ShellCore::ShellCore(ShellBuilder builder, config::AppContext context)
    : m_context(std::move(context)), m_invocation_key(std::move(builder.invocation_key)),
      m_bootstrap_script(std::move(builder.bootstrap_script)), m_components(std::move(builder.components)),
      m_setup(std::move(builder.setup)),
      m_loop(g_main_context_default(), "brisquel event loop queue",
             [this](LoopMessage message) { handle_message(std::move(message)); }),
      m_windowing(g_main_context_default(), "brisquel windowing requests") {
    // Recorded now so posts made from this thread while building are handled inline.
    m_loop.queue().set_main_thread(std::this_thread::get_id());
}

// Releases the bridge before any other member of the core is destroyed.
ShellCore::~ShellCore() { m_bridge.reset(); }

void ShellCore::set_page_bridge(std::unique_ptr<config::AccessGuard> access, std::unique_ptr<bridge::Bridge> bridge) {
    // The old bridge goes before the guard it reads is replaced.
    m_bridge.reset();
    m_access = std::move(access);
    m_bridge = std::move(bridge);
}

// ---- building ------------------------------------------------------------------------------------

Result<> ShellCore::init_backend(bool any_thread) {
    const auto backend_failure = [](std::string_view why) {
        return fail(ErrorKind::Glib, std::string(backend_failure_text) + ": " + std::string(why));
    };
    // Unless the builder allows any thread, building off the process's main thread fails with the
    // start-up text.
    if (!any_thread && !is_process_main_thread())
        return fail(ErrorKind::Runtime,
                    std::string(startup_failure_text) + ": the GUI event loop can only be created on the main thread");
    // Acquiring makes this thread the default context's owner; failure means another thread owns
    // it.
    if (!g_main_context_acquire(g_main_context_default()))
        return backend_failure("the default main context is owned by another thread");
    int argc = 0;
    char** argv = nullptr;
    GErrorPtr error;
    // GTK gets no command-line arguments; when it leaves error unset, the display message is used.
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, out(error)))
        return backend_failure(error ? error->message : "cannot open the display");

    const std::optional<std::string> app_id = gtk_application_id(m_context.config);
    // Without a configured id the application has none; NON_UNIQUE lets several instances run side
    // by side.
    m_app = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(app_id ? app_id->c_str() : nullptr, G_APPLICATION_NON_UNIQUE));
    if (!m_app)
        return fail(ErrorKind::Glib, std::string(startup_failure_text) + ": the GTK application cannot be created");
    if (auto registered = register_application(G_APPLICATION(m_app.get())); !registered)
        return fail(ErrorKind::Glib, std::string(startup_failure_text) + ": " + registered.error().message);
    // The shell, not the window count, decides when the loop ends (the exit request may be
    // prevented), so the application is held for the life of the process.
    g_application_hold(G_APPLICATION(m_app.get()));
    g_signal_connect(m_app.get(), "activate", G_CALLBACK(&ShellCore::on_activate), this);

    // shared_from_this needs the core already owned by a shared_ptr, as build does with
    // make_shared.
    m_handle = make_app_handle(shared_from_this());
    return {};
}

Result<> ShellCore::add_own_components() {
    // Each own component is set up right after it is added, and the first failure stops the rest.
    for (ShellComponent& component : make_own_components(*this)) {
        m_components.add(std::move(component));
        if (auto done = m_components.run_setup_of_last(m_handle, m_context.config.component_config); !done)
            return fail(done.error().kind, std::string(startup_failure_text) + ": " + done.error().message);
    }
    return {};
}

Result<> ShellCore::run_setup_pass() {
    // A failing setup ends building with the start-up text before its message.
    if (auto done = m_components.run_setups(m_handle, m_context.config.component_config); !done)
        return fail(done.error().kind, std::string(startup_failure_text) + ": " + done.error().message);
    return {};
}

// ---- running -------------------------------------------------------------------------------------

void ShellCore::run(RunEventCallback callback) {
    m_callback = std::move(callback);
    // Recorded again, since this is the thread that runs the loop and handles inline posts from
    // now on.
    m_loop.queue().set_main_thread(std::this_thread::get_id());
    // Blocks until the application quits; the hold keeps it running when no window is open.
    const int status = g_application_run(G_APPLICATION(m_app.get()), 0, nullptr);
    // From here on nothing takes requests: posting fails, queued requests are dropped and waiting
    // queries receive the receive error.
    m_loop.queue().close();
    RunEvent exit_event;
    exit_event.kind = RunEvent::Kind::Exit;
    deliver(exit_event);
    // A code from an accepted exit request wins over the loop's status: exit_code 3 with status 0
    // exits with 3.
    std::exit(m_exit_code.value_or(status));
}

void ShellCore::on_activate(GApplication*, gpointer data) { static_cast<ShellCore*>(data)->on_ready(); }

void ShellCore::on_ready() {
    // Activation can repeat; windows and setup must happen once.
    if (m_ready)
        return;
    m_ready = true;
    // Windows exist before the app setup runs, and Ready is delivered last.
    create_configured_windows();
    m_context.assets.setup();
    if (auto done = m_setup(*m_handle); !done)
        fatal(std::string(setup_failure_text) + done.error().message);
    RunEvent ready;
    ready.kind = RunEvent::Kind::Ready;
    deliver(ready);
}

void ShellCore::create_configured_windows() {
    for (const config::WindowDefinition& definition : m_context.config.app.windows) {
        if (!definition.create)
            continue;
        auto entry = std::make_unique<WindowEntry>();
        entry->id = m_next_id++;
        entry->label = definition.label;
        entry->core = this;
        // The entry lives on the heap, so this reference stays valid after the entry is moved into
        // the map.
        WindowEntry& raw = *entry;

        webview::CreateWindowArgs args;
        args.application = m_app.get();
        args.definition = &definition;
        args.context = &m_context;
        args.bootstrap_script = m_bootstrap_script;
        args.component_scripts = m_components.page_scripts();
        args.hooks = make_window_hooks(*this, raw, definition);
        auto created = webview::create_window(std::move(args));
        if (!created)
            fatal(std::string(setup_failure_text) + created.error().message);
        raw.view = std::move(*created);
        // When the creation hooks already connected window events, gtk is set and attaching is
        // skipped.
        if (!raw.gtk)
            attach_window(raw, raw.view->gtk_window(), definition.fullscreen);

        m_windows.emplace(raw.id, std::move(entry));
        // Listed only once it is in the map, so other threads never find a window the main thread
        // cannot.
        publish(raw);
        m_components.deliver_window_ready(window_ops(Listing{raw.id, raw.label, {raw.label}}));
    }
}

void ShellCore::exit_requested() {
    // Shared, so every copy of prevent_exit a listener keeps sets the same flag.
    auto prevented = std::make_shared<std::atomic<bool>>(false);
    RunEvent event;
    event.kind = RunEvent::Kind::ExitRequested;
    event.prevent_exit = [prevented] { prevented->store(true); };
    deliver(event);
    // A prevented request leaves the loop running and the exit code unset.
    if (prevented->load())
        return;
    // With no code given the process exits with 0.
    m_exit_code = event.exit_code.value_or(0);
    g_application_quit(G_APPLICATION(m_app.get()));
}

void ShellCore::deliver(const RunEvent& event) {
    // Components hear each run event before the application's callback.
    m_components.deliver_run_event(*m_handle, event);
    if (m_callback)
        m_callback(*m_handle, event);
}

// ---- posting -------------------------------------------------------------------------------------

Result<> ShellCore::post(WindowRequest request) {
    // Some request kinds go through the queue even from the main thread.
    const Route route = always_queued(request.kind) ? Route::Queued : Route::Direct;
    return m_loop.queue().post(LoopMessage{std::move(request)}, route);
}

// Tasks are always queued, so they run on a loop turn rather than inside the poster's call.
Result<> ShellCore::post_task(LoopTask task) { return m_loop.queue().post(LoopMessage{std::move(task)}, Route::Queued); }

void ShellCore::handle_message(LoopMessage message) {
    std::visit(Overloaded{
                   [&](WindowRequest& request) { handle_request(std::move(request)); },
                   [](LoopTask& task) {
                       // An empty task is skipped.
                       if (task)
                           task();
                   },
               },
               message);
}

// ---- the window directory ------------------------------------------------------------------------

void ShellCore::publish(const WindowEntry& entry) {
    std::lock_guard lock(m_listing_mutex);
    // A window's only web view carries the window's own label.
    m_listed.push_back(Listing{entry.id, entry.label, {entry.label}});
}

void ShellCore::unpublish(WindowId id) {
    std::lock_guard lock(m_listing_mutex);
    // An id that is not listed changes nothing.
    std::erase_if(m_listed, [&](const Listing& l) { return l.id == id; });
}

std::optional<ShellCore::Listing> ShellCore::find_by_label(std::string_view label) const {
    std::lock_guard lock(m_listing_mutex);
    for (const Listing& l : m_listed) {
        // The first match in creation order wins.
        if (l.label == label)
            return l;
    }
    return std::nullopt;
}

std::optional<ShellCore::Listing> ShellCore::find_by_webview(std::string_view webview_label) const {
    std::lock_guard lock(m_listing_mutex);
    for (const Listing& l : m_listed) {
        const bool holds = std::ranges::find(l.webview_labels, webview_label) != l.webview_labels.end();
        if (!holds)
            continue;
        // Only a window whose every web view carries the window's own label counts.
        const bool all_own = std::ranges::all_of(l.webview_labels, [&](const std::string& w) { return w == l.label; });
        // The first listing holding the label decides: if any of its web views has another label,
        // nothing is returned and later listings are not searched.
        return all_own ? std::optional<Listing>(l) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<ShellCore::Listing> ShellCore::listings() const {
    std::lock_guard lock(m_listing_mutex);
    // Returns a copy, so callers can use it after the lock is released.
    return m_listed;
}

std::shared_ptr<WindowOps> ShellCore::window_ops(const Listing& listing) {
    // The handle keeps the core alive through its shared pointer.
    return std::make_shared<WindowHandle>(shared_from_this(), listing.id, listing.label);
}

WindowEntry* ShellCore::find_window(WindowId id) {
    auto it = m_windows.find(id);
    // Windows that are destroyed, closing or not yet attached count as gone.
    if (it == m_windows.end() || it->second->destroyed || it->second->closing || !it->second->gtk)
        return nullptr;
    return it->second.get();
}

} // namespace brisquel::shell
