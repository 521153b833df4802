#include "common/main_context.hpp"

#include "common/gobject_ptr.hpp"
#include "common/thread_handover.hpp"

#include <glib.h>

#include <memory>
#include <vector>

namespace brisquel {

void post_to_main_context(int priority, MainContextTask task) {
    auto owned = std::make_unique<MainContextTask>(std::move(task));
    GSourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), priority);
    handing_over(owned.get());
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            taking_over(data);
            (*static_cast<MainContextTask*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned.release(),
        [](gpointer data) {
            taking_over(data);
            std::unique_ptr<MainContextTask>(static_cast<MainContextTask*>(data));
        });
    g_source_attach(source.get(), g_main_context_default());
}

struct MainContextQueue::Batch {
    std::vector<MainContextTask> tasks;
};

void MainContextQueue::post(MainContextTask task) {
    std::lock_guard lock(m_mutex);
    if (m_open) {
        m_open->tasks.push_back(std::move(task));
        return;
    }
    // The posted task owns the batch, so a batch posted after the loop's last turn is kept by the
    // context like any other unrun task; the queue only remembers where to add.
    auto batch = std::make_unique<Batch>();
    batch->tasks.push_back(std::move(task));
    m_open = batch.get();
    post_to_main_context(m_priority, [this, batch = std::move(batch)] {
        {
            // Closed: later tasks start the next batch.
            std::lock_guard taken(m_mutex);
            m_open = nullptr;
        }
        for (auto& due : batch->tasks)
            due();
    });
}

} // namespace brisquel
