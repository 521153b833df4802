#pragma once
// Building the application context on a thread of its own with an 8 MiB stack.

#include "common/error.hpp"
#include "config/app_context.hpp"

#include <cstddef>
#include <functional>

namespace brisquel {

inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
inline constexpr const char* context_thread_name = "context-build";
// Written after the thread's own report when the build fails.
inline constexpr const char* context_failure_line = "building the application context failed";

// The stack size to ask for: 8 MiB, or the system's minimum when that is larger.
[[nodiscard]] std::size_t context_stack_size(std::size_t system_minimum);
// `size` rounded up to a whole number of pages.
[[nodiscard]] std::size_t round_up_to_page(std::size_t size, std::size_t page_size);

using ContextBuild = std::function<Result<config::AppContext>()>;

// Runs `build` on the context thread and waits for it. A thread that cannot be started or joined
// is an error with the report text; a build that fails writes the thread's report and the fixed
// line to standard error and ends the process with status 101 at once.
[[nodiscard]] Result<config::AppContext> build_context_on_thread(ContextBuild build);

// The program's own build: build_app_context with the empty embedded-asset store.
[[nodiscard]] Result<config::AppContext> build_program_context();

} // namespace brisquel
