#pragma once
// The component's page commands "filename", "save_window_state" and "restore_state". The page
// holds no grant for them, so in this program the access check refuses every call before it gets
// here; they are answered all the same when a call does arrive.

#include "components/window_state_geometry.hpp"
#include "components/window_state_store.hpp"
#include "shell/api.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace brisquel::components {

// Runs a task off the calling thread.
using WorkerRunner = std::function<void(std::function<void()> task)>;

// One task on GLib's worker pool (g_task_run_in_thread).
void run_in_worker_thread(std::function<void()> task);

struct WindowStateCommandContext {
    std::shared_ptr<WindowStateCore> core;
    StateFileLocation location;
    GeometryFlags flags;               // when a call names none
    std::weak_ptr<shell::AppHandle> app; // resolves labels and lists the windows
};

// The "flags" argument: absent or null gives `configured`; the invalid-args error otherwise.
// Whether the value has bits above the six aspects is the command's own check.
[[nodiscard]] Result<GeometryFlags> flags_argument(std::string_view command, const shell::InvokeBody& body,
                                                   GeometryFlags configured);
// The required "label" argument, or the invalid-args error.
[[nodiscard]] Result<std::string> required_label_argument(std::string_view command,
                                                          const shell::InvokeBody& body);

// Carry out one call on the calling thread: the answer for the page.
[[nodiscard]] shell::PageAnswer run_save_window_state(const WindowStateCommandContext& context,
                                                      const shell::InvokeBody& body);
[[nodiscard]] shell::PageAnswer run_restore_state(const WindowStateCommandContext& context,
                                                  const shell::InvokeBody& body);

// The component's command hook: "filename" is answered at once, the other two run through
// `runner`; any other name is declined (false).
bool handle_window_state_command(const std::shared_ptr<const WindowStateCommandContext>& context,
                                 shell::Invoke& invoke, const WorkerRunner& runner);

} // namespace brisquel::components
