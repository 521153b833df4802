/*
 * Creates the shell's own components, with the page bridge and the access guard it reads, and the
 * per-window hooks that route web view callbacks into the core. make_own_components moves the
 * access tables out of the context into the guard and hands guard and bridge to the core before
 * building the component list. The window hooks hold plain pointers to the core and the window
 * entry, and post window events and close requests to the event loop instead of acting inside the
 * callback.
 */
#include "shell/shell_wiring.hpp"

#include "bridge/bridge.hpp"
#include "bridge/channel_store.hpp"
#include "bridge/page_scripts.hpp"
#include "components/window_commands.hpp"
#include "config/command_id.hpp"
#include "shell/component_list.hpp"
#include "shell/shell_core.hpp"
#include "shell/window_handle.hpp"

#include <array>
#include <string_view>

namespace brisquel::shell {

namespace {

ComponentHooks script_only(std::string_view script) {
    ComponentHooks hooks;
    hooks.page_script = script;
    return hooks;
}

// The bridge finds a command's component by name on the GUI thread, where the list lives.
bridge::Bridge::ComponentLookup component_lookup(ShellCore& core) {
    // Captures the core by reference and reads the component list each time it is called.
    return [&core](std::string_view name) -> std::optional<bridge::Bridge::CommandHook> {
        ShellComponent* component = core.components().find(name);
        if (component == nullptr)
            return std::nullopt;
        // A component without a command hook yields its empty hook, not nullopt.
        return component->hooks().command;
    };
}

} // namespace

std::vector<ShellComponent> make_own_components(ShellCore& core) {
    // Takes the access tables out of the context, so a second call would get the emptied ones.
    auto access = std::make_unique<config::AccessGuard>(core.take_access());
    auto page_bridge = std::make_unique<bridge::Bridge>(core.invocation_key(), *access,
                                                        core.context().config.build.frontend_location,
                                                        component_lookup(core));
    // Taken before the bridge is moved into the core.
    auto channel_store = page_bridge->channel_store();
    core.set_page_bridge(std::move(access), std::move(page_bridge));

    std::vector<ShellComponent> own;
    const auto add = [&](std::string_view name, ComponentHooks hooks) {
        own.push_back(ComponentList::make_own(std::string(name), std::move(hooks)));
    };
    add("path", script_only(scripts::path_component));
    add("event", script_only(scripts::event_component));
    ComponentHooks window = components::make_window_component_hooks();
    window.page_script = scripts::window_component;
    add(config::window_component_name, std::move(window));
    // These names are registered with no hooks at all.
    for (std::string_view name : std::array<std::string_view, 5>{"webview", "app", "resources", "image", "menu"})
        add(name, ComponentHooks{});
    // The reserved name carries the channel component, which shares the bridge's channel store.
    add(reserved_component_name, bridge::make_channel_component_hooks(std::move(channel_store)));
    return own;
}

webview::WindowHooks make_window_hooks(ShellCore& core, WindowEntry& entry, const config::WindowDefinition& definition) {
    webview::WindowHooks hooks;
    ShellCore* shell = &core;
    WindowEntry* window = &entry;
    const WindowId id = entry.id;
    // The web view carries its window's label.
    const std::string webview_label = entry.label;

    hooks.ipc_scheme = [shell](webview::SchemeRequest request, webview::SchemeRespond respond) {
        std::string label = request.webview_label;
        // The calling window is looked up by the web view's label on each request.
        auto calling = shell->handle()->window_of_webview(label);
        shell->page_bridge()->handle_scheme_request(std::move(request), std::move(respond), std::move(calling),
                                                    std::move(label));
    };
    hooks.script_message = [shell, webview_label](std::string text, std::string page_uri) {
        std::shared_ptr<WindowHandle> calling;
        // Only a window whose web views all carry this label becomes the caller; otherwise script
        // results are dropped.
        if (auto listing = shell->find_by_webview(webview_label))
            calling = std::make_shared<WindowHandle>(shell->shared_from_this(), listing->id, listing->label);
        bridge::Bridge::EvaluateScript evaluate = [calling](std::string script) {
            if (calling)
                (void)calling->evaluate_script(std::move(script));
        };
        shell->page_bridge()->handle_script_message(std::move(text), std::move(page_uri), calling, webview_label,
                                                    std::move(evaluate));
    };
    // A failed post, after the loop has ended, drops the task.
    hooks.post = [shell](std::function<void()> task) { (void)shell->post_task(std::move(task)); };
    hooks.connect_window_events = [shell, window, fullscreen = definition.fullscreen](GtkWindow* gtk) {
        shell->attach_window(*window, gtk, fullscreen);
    };
    // Closing goes through the loop as a request, routed by its kind.
    hooks.close_window = [shell, id] { (void)shell->post(WindowRequest{id, request::Close{}}); };
    hooks.window_event = [shell, id](WindowEvent event) {
        (void)shell->post_task([shell, id, event = std::move(event)] {
            if (WindowEntry* w = shell->find_window(id))
                shell->deliver_window_event(*w, event);
        });
    };
    return hooks;
}

} // namespace brisquel::shell
