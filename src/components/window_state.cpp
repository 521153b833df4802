/*
 * Builds the shell component named "window-state" from hooks made out of the given settings.
 */
#include "components/window_state.hpp"

#include "components/window_state_hooks.hpp"

namespace brisquel::components {

Result<shell::ShellComponent> make_window_state_component(WindowStateSettings settings) {
    return shell::ShellComponent::create("window-state", make_window_state_hooks(std::move(settings)));
}

} // namespace brisquel::components
