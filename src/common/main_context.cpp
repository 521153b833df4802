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

} // namespace brisquel
