/*
 * Runs a context-building function on a thread of its own with a larger stack, waits for that
 * thread, and returns the built context. ThreadJob carries the function in and the context or a
 * failure flag out; the caller reads it only after pthread_join, so no lock guards it. A failed
 * build does not come back as an error: the worker prints the report and the caller prints a final
 * line and ends the process. Only failures to set up, start or join the thread are returned.
 */
#include "main/context_thread.hpp"

#include "shell/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <source_location>

namespace brisquel {

std::size_t context_stack_size(std::size_t system_minimum) { return std::max(context_stack_bytes, system_minimum); }

// A page size of 0 means unknown and leaves the size as it is; 10000 with 4096-byte pages gives 3
// pages, 12288.
std::size_t round_up_to_page(std::size_t size, std::size_t page_size) {
    if (page_size == 0)
        return size;
    return (size + page_size - 1) / page_size * page_size;
}

namespace {

struct ThreadJob {
    ContextBuild build;
    std::optional<config::AppContext> context;
    bool failed = false;
};

// The job lives on the caller's stack, which stays valid because the caller joins before it
// returns.
void* run_job(void* data) {
    auto& job = *static_cast<ThreadJob*>(data);
    pthread_setname_np(pthread_self(), context_thread_name);
    auto built = job.build();
    if (built) {
        job.context.emplace(std::move(*built));
    } else {
        // The error is reported here because only the flag leaves the thread.
        const std::string report = shell::fatal_report(built.error().message, std::source_location::current());
        std::fputs(report.c_str(), stderr);
        job.failed = true;
    }
    return nullptr;
}

Error thread_error(std::string_view what, int code) {
    return Error{ErrorKind::Io, std::string(what) + ": " + std::strerror(code)};
}

constexpr std::string_view start_failure = "unable to create thread with 8MiB stack";

} // namespace

Result<config::AppContext> build_context_on_thread(ContextBuild build) {
    ThreadJob job{std::move(build), std::nullopt, false};

    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return std::unexpected(thread_error(start_failure, rc));
    const std::size_t size = context_stack_size(static_cast<std::size_t>(PTHREAD_STACK_MIN));
    int rc = pthread_attr_setstacksize(&attr, size);
    // Retried once, rounded up to a whole page; with an unknown page size the same size is tried
    // again.
    if (rc == EINVAL) {
        // Some systems take only whole pages.
        const long page = sysconf(_SC_PAGESIZE);
        rc = pthread_attr_setstacksize(&attr, round_up_to_page(size, page > 0 ? static_cast<std::size_t>(page) : 0));
    }
    pthread_t thread{};
    if (rc == 0)
        rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return std::unexpected(thread_error(start_failure, rc));

    if (int joined = pthread_join(thread, nullptr); joined != 0)
        return std::unexpected(thread_error("failed to join thread", joined));

    // A failed build ends the process here with the fatal status instead of returning.
    if (job.failed || !job.context) {
        std::fputs(context_failure_line, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        std::_Exit(shell::fatal_exit_status);
    }
    return std::move(*job.context);
}

Result<config::AppContext> build_program_context() {
    // The context names this call's position when a compiled-in literal does not parse.
    return build_app_context(config::AssetStore{});
}

} // namespace brisquel
