#pragma once
// What the running instance does when a later launch hands over.

#include "shell/api.hpp"

#include <string>
#include <vector>

namespace brisquel {

// Brings window "main" forward: unminimise, then focus, both queued to the event loop. The
// forwarded argument list and working directory are not used. Runs on the bus executor thread.
void on_second_instance(shell::AppHandle& app, std::vector<std::string> argv, std::string cwd);

} // namespace brisquel
