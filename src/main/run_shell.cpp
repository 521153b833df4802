#include "main/run_shell.hpp"

#include "bridge/bootstrap.hpp"
#include "bridge/invocation_key.hpp"
#include "components/single_instance.hpp"
#include "components/window_state.hpp"
#include "main/context_thread.hpp"
#include "main/second_instance.hpp"
#include "shell/builder.hpp"
#include "shell/fatal.hpp"
#include "shell/shell.hpp"

namespace brisquel {

namespace {

void add_component(shell::ShellBuilder& builder, Result<shell::ShellComponent> component) {
    if (!component)
        shell::fatal("valid plugin: " + component.error().message);
    builder.add(std::move(*component));
}

} // namespace

void run_shell() {
    auto key = bridge::make_invocation_key();
    if (!key)
        shell::fatal(shell::unexpected_failure_text(key.error()));
    auto script = bridge::render_bootstrap_script(*key);
    if (!script)
        shell::fatal(shell::unexpected_failure_text(script.error()));
    shell::ShellBuilder builder(std::move(*key), std::move(*script));

    components::SingleInstanceSettings single_instance;
    single_instance.callback = on_second_instance;
    add_component(builder, components::make_single_instance_component(std::move(single_instance)));
    add_component(builder, components::make_window_state_component(components::WindowStateSettings{}));

    auto context = build_context_on_thread(build_program_context);
    if (!context)
        shell::fatal(context.error().message);

    auto shell = shell::Shell::build(std::move(builder), std::move(*context));
    if (!shell)
        shell::fatal(shell.error().message);
    // The program reacts to no run event of its own; the components do.
    shell->run([](shell::AppHandle&, const shell::RunEvent&) {});
}

} // namespace brisquel
