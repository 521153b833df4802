#include "main/program_components.hpp"

#include "components/single_instance.hpp"
#include "components/window_state.hpp"
#include "main/second_instance.hpp"
#include "shell/fatal.hpp"
#include "webview/automation.hpp"

namespace brisquel {

namespace {

void add_component(shell::ShellBuilder& builder, Result<shell::ShellComponent> component) {
    if (!component)
        shell::fatal("valid plugin: " + component.error().message);
    builder.add(std::move(*component));
}

} // namespace

void add_program_components(shell::ShellBuilder& builder) {
    // A driven launch runs as an instance of its own: handing over would end it under its driver,
    // which never learns of that, and owning the name would hand the user's own launches to it.
    // No web context exists yet, so the switch is asked as the window's first context will ask it.
    if (!webview::automation_switch_from_environment(true)) {
        components::SingleInstanceSettings single_instance;
        single_instance.callback = on_second_instance;
        add_component(builder, components::make_single_instance_component(std::move(single_instance)));
    }
    add_component(builder, components::make_window_state_component(components::WindowStateSettings{}));
}

} // namespace brisquel
