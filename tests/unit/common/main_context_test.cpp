#include "common/main_context.hpp"

#include "iterate_until.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brisquel {
namespace {

using namespace std::chrono_literals;

using testing::iterate_until;

// Nobody holds the default context here, so the posting worker could acquire and turn it itself;
// the task must still wait for the thread that iterates it.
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

// Both ways of posting hand the task over at its priority, after more urgent sources.
TEST(MainContextTask, RunsAtItsPriorityAfterMoreUrgentSources) {
    MainContextQueue queue(G_PRIORITY_DEFAULT_IDLE);
    const std::vector<std::pair<const char*, std::function<void(MainContextTask)>>> posters{
        {"post_to_main_context", [](MainContextTask task) { post_to_main_context(G_PRIORITY_DEFAULT_IDLE, std::move(task)); }},
        {"MainContextQueue", [&](MainContextTask task) { queue.post(std::move(task)); }},
    };
    for (const auto& [name, post] : posters) {
        std::string order;
        post([&] { order += "idle "; });
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                *static_cast<std::string*>(data) += "default ";
                return G_SOURCE_REMOVE;
            },
            &order, nullptr);
        ASSERT_TRUE(iterate_until([&] { return order.size() == std::string("default idle ").size(); })) << name;
        EXPECT_EQ(order, "default idle ") << name;
    }
}

// Answers from many workers, ready before the loop's next turn, share one source and keep their
// order; one posted while that batch runs waits for a source of its own on a later turn.
TEST(MainContextQueue, TasksPostedBeforeATurnRunFromOneSourceInOrder) {
    MainContextQueue queue(G_PRIORITY_DEFAULT_IDLE);
    std::vector<std::pair<int, GSource*>> ran;
    std::thread::id main_thread = std::this_thread::get_id();
    bool all_on_main = true;
    auto record = [&](int n) {
        return [&, n] {
            all_on_main = all_on_main && std::this_thread::get_id() == main_thread;
            ran.emplace_back(n, g_main_current_source());
        };
    };
    std::thread worker([&] {
        for (int n = 0; n < 50; ++n)
            queue.post(record(n));
    });
    worker.join();
    queue.post([&] {
        ran.emplace_back(50, g_main_current_source());
        queue.post(record(51));
        EXPECT_EQ(ran.size(), 51u) << "a task posted during its batch ran in that batch";
    });
    EXPECT_TRUE(ran.empty()) << "a task ran before the loop took it up";

    ASSERT_TRUE(iterate_until([&] { return ran.size() == 52; }));
    EXPECT_TRUE(all_on_main);
    for (int n = 0; n < 52; ++n)
        EXPECT_EQ(ran[n].first, n);
    for (int n = 1; n <= 50; ++n)
        EXPECT_EQ(ran[n].second, ran[0].second) << "task " << n << " had a source of its own";
    EXPECT_NE(ran[51].second, ran[0].second);
}

} // namespace
} // namespace brisquel
