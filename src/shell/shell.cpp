/*
 * Builds the shell on a core shared by every handle, running three start-up stages in order before
 * the shell exists, and forwards running and the app handle to that core.
 */
#include "shell/shell.hpp"

#include "shell/shell_core.hpp"

namespace brisquel::shell {

Result<Shell> Shell::build(ShellBuilder builder, config::AppContext context) {
    // Read before the builder is moved into the core.
    const bool any_thread = builder.any_thread;
    auto core = std::make_shared<ShellCore>(std::move(builder), std::move(context));
    BRISQUEL_TRY_VOID(core->init_backend(any_thread));
    BRISQUEL_TRY_VOID(core->add_own_components());
    BRISQUEL_TRY_VOID(core->run_setup_pass());
    return Shell(std::move(core));
}

void Shell::run(RunEventCallback callback) { m_core->run(std::move(callback)); }

std::shared_ptr<AppHandle> Shell::handle() const { return m_core->handle(); }

} // namespace brisquel::shell
