/*
 * Drives start-up in a fixed order: the invocation key, the bootstrap script, the builder holding
 * both, the program's components, the context built on its own thread, and then the shell and its
 * event loop. Any failing step ends the process through fatal with status 101.
 */
#include "main/run_shell.hpp"

#include "bridge/bootstrap.hpp"
#include "bridge/invocation_key.hpp"
#include "main/context_thread.hpp"
#include "main/program_components.hpp"
#include "shell/builder.hpp"
#include "shell/fatal.hpp"
#include "shell/shell.hpp"

namespace brisquel {

void run_shell() {
    auto key = bridge::make_invocation_key();
    if (!key)
        shell::fatal(shell::unexpected_failure_text(key.error()));
    // The script is rendered from the key, so the key must exist first.
    auto script = bridge::render_bootstrap_script(*key);
    if (!script)
        shell::fatal(shell::unexpected_failure_text(script.error()));
    shell::ShellBuilder builder(std::move(*key), std::move(*script));

    add_program_components(builder);

    // Components are added before the shell is built from the builder.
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
