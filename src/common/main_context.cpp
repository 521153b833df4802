/*
 * Posts tasks as idle sources on the default context; the queue variant attaches one source per
 * batch, and that source drains everything waiting.
 */
#include "common/main_context.hpp"

#include "common/gobject_ptr.hpp"
#include "common/thread_handover.hpp"

#include <glib.h>

#include <memory>

namespace brisquel {

void post_to_main_context(int priority, MainContextTask task) {
    auto owned = std::make_unique<MainContextTask>(std::move(task));
    GSourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), priority);
    // Released before GLib may see the pointer, so the loop thread's acquire pairs with it.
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
            // The destroy notify frees the task whether it ran or its source was dropped unrun.
            std::unique_ptr<MainContextTask>(static_cast<MainContextTask*>(data));
        });
    // The context keeps its own reference once attached, so dropping ours at return leaves the
    // source alive.
    g_source_attach(source.get(), g_main_context_default());
}

void MainContextQueue::post(MainContextTask task) {
    // One source for each batch: the put that opens a batch attaches it, later puts join it.
    if (m_tasks->put(std::move(task)) != BatchQueue<MainContextTask>::Put::Opened)
        return;
    post_to_main_context(m_priority, [tasks = m_tasks] {
        for (MainContextTask& due : tasks->take())
            due();
    });
}

} // namespace brisquel
