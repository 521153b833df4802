/*
 * Connects the window-state logic to the shell's four hooks, which all share one ComponentState.
 * Set-up builds the command context, installs the label mapping and fills the cache from the file.
 * Each ready window is then restored and tracked, the exit event saves the windows, and page
 * commands go to handle_window_state_command. Until set-up publishes the context, commands are
 * declined and the exit save is skipped.
 */
#include "components/window_state_hooks.hpp"

#include "config/app_context.hpp"

#include <mutex>

namespace brisquel::components {
namespace {

struct ComponentState {
    WindowStateSettings settings;
    WindowStateEnvironment environment;
    std::shared_ptr<WindowStateCore> core = std::make_shared<WindowStateCore>();

    // Filled by the set-up step, before any window or page call exists.
    std::mutex mutex;
    std::shared_ptr<const WindowStateCommandContext> context;

    std::shared_ptr<const WindowStateCommandContext> command_context() {
        std::lock_guard lock(mutex);
        return context;
    }
};

void set_up(ComponentState& state, const std::shared_ptr<shell::AppHandle>& app) {
    auto context = std::make_shared<WindowStateCommandContext>();
    context->core = state.core;
    context->flags = GeometryFlags{state.settings.flags};
    context->app = app;
    context->location.file_name = state.settings.file_name;
    // The resolver and the identifier are captured instead of a resolved path, so the directory is
    // looked up each time the location is used.
    context->location.directory = [resolve = state.environment.config_directory,
                                   identifier = app->context().config.identifier]() { return resolve(identifier); };
    // Set before the load and before any window exists, so every key computed later uses the
    // mapping.
    state.core->label_mapping = state.settings.label_mapping;
    auto entries = load_window_state(context->location);
    {
        std::lock_guard lock(state.core->cache.mutex);
        state.core->cache.entries = std::move(entries);
    }
    // Published last, after the cache is filled, so a non-null context means the entries are
    // loaded.
    std::lock_guard lock(state.mutex);
    state.context = std::move(context);
}

void window_ready(ComponentState& state, const std::shared_ptr<shell::WindowOps>& window) {
    const auto& settings = state.settings;
    const GeometryFlags flags{settings.flags};
    auto& core = *state.core;
    std::string key = core.key_for(window->label());
    // The deny list is matched against the mapped key, but the filter against the raw label.
    if (settings.deny_list.contains(key) || (settings.filter && !settings.filter(window->label())))
        return;
    // A restore that fails part-way keeps what it applied; the window is tracked all the same.
    if (!settings.skip_restore_list.contains(key))
        (void)restore_geometry(core, *window, flags);
    {
        std::lock_guard lock(core.cache.mutex);
        // Adds a default record only when neither the file nor the restore supplied one, so the
        // tracking handlers find an entry to update.
        core.cache.entries.try_emplace(key);
    }
    (void)window->add_event_listener(make_geometry_listener(state.core, window, std::move(key), flags));
}

} // namespace

shell::ComponentHooks make_window_state_hooks(WindowStateSettings settings, WindowStateEnvironment environment) {
    auto state = std::make_shared<ComponentState>();
    state->settings = std::move(settings);
    state->environment = std::move(environment);

    shell::ComponentHooks hooks;
    hooks.setup = [state](std::shared_ptr<shell::AppHandle> app, const nlohmann::json&) -> Result<> {
        set_up(*state, app);
        return {};
    };
    hooks.window_ready = [state](const std::shared_ptr<shell::WindowOps>& window) { window_ready(*state, window); };
    hooks.run_event = [state](shell::AppHandle& app, const shell::RunEvent& event) {
        // Only the Exit kind saves, and the window list is taken from app when that event arrives.
        if (event.kind != shell::RunEvent::Kind::Exit)
            return;
        auto context = state->command_context();
        if (!context)
            return;
        // Nothing is reported at exit, and the exit status never depends on the save.
        (void)save_geometry(*state->core, context->location, app.windows(), GeometryFlags{state->settings.flags});
    };
    hooks.command = [state](shell::Invoke& invoke) {
        auto context = state->command_context();
        if (!context)
            return false;
        return handle_window_state_command(context, invoke, state->environment.runner);
    };
    return hooks;
}

} // namespace brisquel::components
