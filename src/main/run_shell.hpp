#pragma once
// The program's entry function: the whole start-up sequence, then the GUI event loop.

namespace brisquel {

// Runs on the main thread and does not return: the process ends inside the event loop with its
// exit code, or with status 101 after a start-up failure.
[[noreturn]] void run_shell();

} // namespace brisquel
