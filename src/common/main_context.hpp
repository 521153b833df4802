#pragma once
// Work handed to the thread that runs the GUI event loop, from any thread.

#include <functional>

namespace brisquel {

using MainContextTask = std::move_only_function<void()>;

// Runs `task` as an idle callback of the default main context at `priority`, on a later turn of
// whichever thread iterates that context: the main thread, whose event loop it is. Never inline,
// whatever thread calls, not even when the caller could acquire the context (after the event loop
// has ended nobody owns it); a task posted after the loop's last turn never runs.
void post_to_main_context(int priority, MainContextTask task);

} // namespace brisquel
