// The GUI event loop's two sources on a private GLib main context, turn by turn.

#include "shell/loop_sources.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brisquel::shell {
namespace {

struct ContextDeleter {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// The loop's queue and the windowing queue on one context, attached in the shell's order. A
// request handled by the loop queues one windowing call; the fixture notes the turn of each.
struct Loop {
    std::unique_ptr<GMainContext, ContextDeleter> context{g_main_context_new()};
    int turn = 0;
    struct Seen {
        std::string name;
        int handled = -1;
        int ran = -1;
    };
    std::vector<Seen> seen;

    MainLoopQueue<std::string> loop{context.get(), "test loop queue", [this](std::string name) { handle(name); }};
    DeferredCalls windowing{context.get(), "test windowing"};

    Loop() {
        loop.queue().set_main_thread(std::this_thread::get_id());
    }

    // What the loop's handler does with an action: note it, queue its windowing call.
    void handle(const std::string& name) {
        const std::size_t index = seen.size();
        seen.push_back(Seen{name, turn, -1});
        windowing.push([this, index] { seen[index].ran = turn; });
    }

    // One main-loop turn; false when nothing was dispatched.
    bool next_turn() {
        ++turn;
        return g_main_context_iteration(context.get(), FALSE) != FALSE;
    }
    void run_until_idle() {
        for (int i = 0; i < 20 && next_turn(); ++i) {
        }
    }
};

TEST(DeferredCallsTest, AnActionTakesEffectOnALaterTurnAlsoWhenEarlierCallsWait) {
    struct Case {
        const char* name;
        bool earlier_call_waiting; // the windowing queue holds a call from before this turn
        bool inline_post;          // the request is handled inline, before the turn
    };
    const Case cases[] = {
        {"queued request, windowing queue empty", false, false},
        {"queued request, windowing queue holding an earlier call", true, false},
        {"inline request, then a queued one on the next turn", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop loop;
        if (c.earlier_call_waiting)
            loop.handle("earlier"); // handled inline on turn 0
        if (c.inline_post) {
            ASSERT_TRUE(loop.loop.queue().post("inline").has_value());
        }
        ASSERT_TRUE(loop.loop.queue().post("queued", Route::Queued).has_value());
        loop.run_until_idle();
        ASSERT_FALSE(loop.seen.empty());
        for (const Loop::Seen& s : loop.seen) {
            EXPECT_GE(s.ran, 0) << s.name << " never ran";
            EXPECT_GT(s.ran, s.handled) << s.name << " handled on turn " << s.handled << " ran on turn " << s.ran;
        }
        EXPECT_TRUE(loop.windowing.empty());
    }
}

TEST(DeferredCallsTest, CallsRunInTheOrderTheirRequestsWereHandled) {
    Loop loop;
    std::vector<std::string> order;
    loop.windowing.push([&] {
        order.push_back("first");
        // Queued while the windowing queue runs: not this turn.
        const int queued_on = loop.turn;
        loop.windowing.push([&, queued_on] {
            EXPECT_GT(loop.turn, queued_on);
            order.push_back("queued by first");
        });
    });
    loop.windowing.push([&] { order.push_back("second"); });
    std::thread poster([&] {
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(loop.loop.queue().post(name).has_value());
    });
    poster.join();
    loop.run_until_idle();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "queued by first"}));
    ASSERT_EQ(loop.seen.size(), 3u);
    EXPECT_EQ(loop.seen[0].name, "a");
    EXPECT_EQ(loop.seen[2].name, "c");
    EXPECT_LE(loop.seen[0].ran, loop.seen[2].ran);
}

TEST(MainLoopQueueTest, APostFromAnotherThreadWakesABlockedTurn) {
    Loop loop;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(loop.loop.queue().post("from a thread").has_value());
    });
    // Blocks until the post wakes the context.
    g_main_context_iteration(loop.context.get(), TRUE);
    poster.join();
    ASSERT_EQ(loop.seen.size(), 1u);
    EXPECT_EQ(loop.seen[0].name, "from a thread");
}

} // namespace
} // namespace brisquel::shell
