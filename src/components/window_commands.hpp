#pragma once
// The page commands of the shell's "window" component: close, hide, is_maximized, minimize,
// start_dragging and toggle_maximize. Each call runs as a task on GLib's worker pool and reaches
// the window only through its window requests.

#include "shell/api.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::components {

// Runs a task off the calling thread.
using TaskRunner = std::function<void(std::function<void()> task)>;

// GLib's shared worker threads (a non-exclusive GThreadPool).
void run_on_worker_pool(std::function<void()> task);

bool is_window_command(std::string_view command);

// The optional "label" argument of `command`: nothing when absent or null, or the invalid-args
// error.
[[nodiscard]] Result<std::optional<std::string>> read_label_argument(std::string_view command,
                                                                     const shell::InvokeBody& body);

// Carries out one window command synchronously (on the worker): the answer for the page.
shell::PageAnswer run_window_command(std::string_view command, const shell::InvokeBody& body,
                                     const std::shared_ptr<shell::WindowOps>& calling_window,
                                     shell::AppHandle* app);

// The hooks of the "window" component: its set-up step keeps the application handle that
// resolves labels; its command hook takes the six commands and declines every other name.
shell::ComponentHooks make_window_component_hooks(TaskRunner runner = run_on_worker_pool);

} // namespace brisquel::components
