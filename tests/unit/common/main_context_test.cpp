#include "common/main_context.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace brisquel {
namespace {

using namespace std::chrono_literals;

// Turns the default main context on this thread until `done` holds; false after 10 s without it.
template <typename Done> bool iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The situation after the event loop has ended: nobody iterates the default context, so any
// thread could acquire it. A task posted from a worker must still wait for the main thread.
TEST(MainContextTask, PostedFromAnotherThreadWhileNobodyOwnsTheContextRunsOnlyOnTheMainThread) {
    ASSERT_FALSE(g_main_context_is_owner(g_main_context_default()));
    std::optional<std::thread::id> ran_on;
    std::thread worker([&] { post_to_main_context(G_PRIORITY_DEFAULT_IDLE, [&] { ran_on = std::this_thread::get_id(); }); });
    worker.join();
    EXPECT_FALSE(ran_on) << "the task ran on the posting thread";

    ASSERT_TRUE(iterate_until([&] { return ran_on.has_value(); }));
    EXPECT_EQ(*ran_on, std::this_thread::get_id());
}

TEST(MainContextTask, PostedOnTheMainThreadWaitsForALaterTurn) {
    // The loop is running here: this thread owns the context, yet the task is not run inline.
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    bool ran = false;
    post_to_main_context(G_PRIORITY_DEFAULT_IDLE, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(iterate_until([&] { return ran; }));
    g_main_context_release(g_main_context_default());
}

TEST(MainContextTask, RunsAtItsPriorityAfterMoreUrgentSources) {
    std::string order;
    post_to_main_context(G_PRIORITY_DEFAULT_IDLE, [&] { order += "idle "; });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            *static_cast<std::string*>(data) += "default ";
            return G_SOURCE_REMOVE;
        },
        &order, nullptr);
    ASSERT_TRUE(iterate_until([&] { return order.size() == std::string("default idle ").size(); }));
    EXPECT_EQ(order, "default idle ");
}

} // namespace
} // namespace brisquel
