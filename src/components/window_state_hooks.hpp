#pragma once
// The hooks of the "window-state" component, with what they reach outside injectable for tests.

#include "components/window_state.hpp"
#include "components/window_state_commands.hpp"

#include <functional>
#include <optional>
#include <string>

namespace brisquel::components {

struct WindowStateEnvironment {
    // The application's configuration directory for an identifier; asked anew at every load and
    // save.
    std::function<std::optional<std::string>(const std::string& identifier)> config_directory =
        app_config_directory;
    WorkerRunner runner = run_in_worker_thread;
};

// Set-up loads the file once; window-ready restores and starts tracking each window; the run-event
// hook saves at the final exit event only; the command hook answers the three commands.
[[nodiscard]] shell::ComponentHooks make_window_state_hooks(WindowStateSettings settings,
                                                            WindowStateEnvironment environment = {});

} // namespace brisquel::components
