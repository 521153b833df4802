/*
 * Starts a dedicated thread that runs its own main loop with its own context as thread-default;
 * run posts a task there as an idle source and blocks until it finishes, and the destructor quits
 * the loop the same way, then joins.
 */
#include "components/bus_executor.hpp"

#include "common/thread_handover.hpp"

#include <future>

namespace brisquel::components {

BusExecutor::BusExecutor(PrivateTag)
    : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context.get(), FALSE)) {}

Result<std::unique_ptr<BusExecutor>> BusExecutor::start() {
    auto executor = std::make_unique<BusExecutor>(PrivateTag{});
    GErrorPtr error;
    handing_over(executor.get());
    executor->m_thread =
        g_thread_try_new("brisquel-bus", &BusExecutor::thread_main, executor.get(), out(error));
    // On failure the executor is destroyed with no thread, so its destructor returns at once.
    if (!executor->m_thread)
        return std::unexpected(Error::from_gerror(error.get()));
    return executor;
}

gpointer BusExecutor::thread_main(gpointer self) {
    taking_over(self);
    auto* executor = static_cast<BusExecutor*>(self);
    g_main_context_push_thread_default(executor->m_context.get());
    g_main_loop_run(executor->m_loop.get());
    g_main_context_pop_thread_default(executor->m_context.get());
    return nullptr;
}

void BusExecutor::run(std::function<void()> task) {
    struct Job {
        std::function<void()> task;
        std::promise<void> done;
    } job{std::move(task), {}};
    auto done = job.done.get_future();

    GSourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            taking_over(data);
            auto* job = static_cast<Job*>(data);
            job->task();
            job->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &job, nullptr);
    handing_over(&job);
    g_source_attach(source.get(), m_context.get());
    done.wait();
}

BusExecutor::~BusExecutor() {
    if (!m_thread)
        return;
    // Quitting from inside the loop cannot race with the loop's start.
    run([this] { g_main_loop_quit(m_loop.get()); });
    // The join returns once thread_main has popped the context and returned.
    g_thread_join(m_thread);
}

} // namespace brisquel::components
