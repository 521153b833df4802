/*
 * Tests LoopQueue, which passes each posted message to a handler on the thread named by
 * set_main_thread, together with the reply channel used for queries. A post from the main thread
 * is handled inline unless it uses Route::Queued. Posts from other threads, and queued ones, are
 * stored and call the wake callback, then wait until handle_pending runs on the main thread. After
 * close, every post fails with a Runtime error, and any query still queued wakes its waiter with a
 * receive error. A stress test checks order within each thread and that nothing is lost.
 */
#include "shell/loop_queue.hpp"
#include "shell/reply_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <variant>
#include <vector>

namespace brisquel::shell {
namespace {

// What the loop's handler saw, in order. Only the "main" thread of a test handles messages.
struct Message {
    // sender identifies the posting thread, and sequence gives that sender's posting order.
    int sender = 0;
    int sequence = 0;
};

// handled is touched only by the thread that calls handle_pending. wakes is atomic because the
// wake callback runs on whichever thread posts.
struct Harness {
    std::vector<Message> handled;
    std::atomic<int> wakes{0};
    LoopQueue<Message> queue{[this](Message m) { handled.push_back(m); }, [this] { ++wakes; }};
    Harness() { queue.set_main_thread(std::this_thread::get_id()); }
};

std::vector<int> sequences(const std::vector<Message>& messages) {
    std::vector<int> out;
    for (const Message& m : messages)
        out.push_back(m.sequence);
    return out;
}

TEST(LoopQueueTest, MainThreadPostsAreHandledInlineBeforeEverythingStillQueued) {
    Harness h;
    // The queued post 1 is stored and wakes the loop once. The plain post 2 from the main thread
    // is handled at once, so it comes ahead of 1.
    ASSERT_TRUE(h.queue.post({0, 1}, Route::Queued).has_value());
    ASSERT_TRUE(h.queue.post({0, 2}).has_value()); // inline
    EXPECT_EQ(sequences(h.handled), (std::vector<int>{2}));
    EXPECT_TRUE(h.queue.has_pending());
    h.queue.handle_pending();
    EXPECT_EQ(sequences(h.handled), (std::vector<int>{2, 1}));
    EXPECT_EQ(h.wakes.load(), 1);
}

TEST(LoopQueueTest, OtherThreadsQueueAndWakeTheLoop) {
    Harness h;
    std::thread poster([&] {
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(h.queue.post({1, i}).has_value());
    });
    poster.join();
    // Nothing is handled on the poster's thread, and each of the three stored posts woke the loop
    // once.
    EXPECT_TRUE(h.handled.empty());
    EXPECT_EQ(h.wakes.load(), 3);
    h.queue.handle_pending();
    EXPECT_EQ(sequences(h.handled), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(h.queue.has_pending());
}

TEST(LoopQueueTest, MessagesQueuedWhileHandlingWaitForTheNextTurn) {
    std::vector<int> handled;
    LoopQueue<int>* self = nullptr;
    LoopQueue<int> queue(
        [&](int m) {
            handled.push_back(m);
            // The 99 posted while 1 is being handled is not taken in the same handle_pending call;
            // it waits for the next call, giving 1, 2 and then 99.
            if (m == 1)
                (void)self->post(99, Route::Queued);
        },
        [] {});
    self = &queue;
    queue.set_main_thread(std::this_thread::get_id());
    (void)queue.post(1, Route::Queued);
    (void)queue.post(2, Route::Queued);
    queue.handle_pending();
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));
    queue.handle_pending();
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 99}));
}

TEST(LoopQueueTest, AfterTheLoopEndedPostingFailsFromEveryThread) {
    Harness h;
    h.queue.close();
    auto inline_post = h.queue.post({0, 1});
    ASSERT_FALSE(inline_post.has_value());
    EXPECT_EQ(inline_post.error().message, "failed to send message to the webview");
    EXPECT_EQ(inline_post.error().kind, ErrorKind::Runtime);
    std::thread([&] { EXPECT_FALSE(h.queue.post({1, 1}).has_value()); }).join();
    EXPECT_TRUE(h.handled.empty());
}

// A query whose message is dropped, by the loop ending or by a window that is gone, wakes its
// waiting poster with the receive error; an answered one delivers the value.
TEST(LoopQueueTest, QueriesGetTheirAnswerOrTheReceiveError) {
    using Query = ReplySender<int>;
    LoopQueue<Query> queue([](Query q) { q.send(42); }, [] {});
    queue.set_main_thread(std::this_thread::get_id());

    // Posts one query from another thread; `finish` runs on this thread while it waits.
    auto ask = [&](auto finish) {
        // answer starts as an error, so a query that is never answered reads as a failure.
        Result<int> answer = std::unexpected(Error{});
        std::thread asker([&] {
            auto [sender, receiver] = make_reply_channel<int>();
            ASSERT_TRUE(queue.post(std::move(sender)).has_value());
            answer = receiver.wait();
        });
        // Spinning until the query is stored makes finish act on a queued query rather than race
        // the post.
        while (!queue.has_pending())
            std::this_thread::yield();
        finish();
        asker.join();
        return answer;
    };

    auto answered = ask([&] { queue.handle_pending(); });
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, 42);

    // The loop ends with the query still queued.
    auto dropped = ask([&] { queue.close(); });
    // Closing with the query still queued drops its sender, which wakes the waiting receiver with
    // an error and no value.
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().message, "failed to receive message from webview");
}

TEST(ReplyChannelTest, MainThreadQueryIsReadyWhenTheHandlerReturns) {
    // Inline handling answers before post() returns, so wait() never blocks the main thread.
    LoopQueue<ReplySender<std::string>> queue([](ReplySender<std::string> r) { r.send("now"); }, [] {});
    queue.set_main_thread(std::this_thread::get_id());
    auto [sender, receiver] = make_reply_channel<std::string>();
    ASSERT_TRUE(queue.post(std::move(sender)).has_value());
    // Because the message was handled inline, the reply had already been sent when post returned.
    EXPECT_EQ(receiver.wait().value(), "now");
}

TEST(ReplyChannelTest, ReplacingAnUnansweredSenderClosesItsChannel) {
    auto [first, first_receiver] = make_reply_channel<int>();
    auto [second, second_receiver] = make_reply_channel<int>();
    // Move-assigning over an unanswered sender closes that sender's channel, so first_receiver
    // gets an error. first now holds the second channel, so its send reaches second_receiver.
    first = std::move(second);
    EXPECT_FALSE(first_receiver.wait().has_value());
    first.send(7);
    EXPECT_EQ(second_receiver.wait().value(), 7);
}

// Several threads post thousands of mixed messages (queued, plain, queries) while the main thread
// keeps handling: every message arrives exactly once, each thread's in its posting order.
TEST(LoopQueueStressTest, ManyThreadsKeepTheirOrderAndLoseNothing) {
    // Six threads each post 1500 messages. Every tenth one (i % 10 == 0) is a query, and its
    // poster blocks until the answer arrives. The rest use Queued when i % 3 == 0 and Direct
    // otherwise, so i = 30 is a query, i = 3 is queued and i = 4 is direct.
    constexpr int threads = 6;
    constexpr int per_thread = 1500;
    struct Mixed {
        int sender;
        int sequence;
        std::optional<ReplySender<int>> reply;
    };
    std::map<int, std::vector<int>> seen;
    LoopQueue<Mixed> queue(
        [&](Mixed m) {
            seen[m.sender].push_back(m.sequence);
            if (m.reply)
                m.reply->send(m.sequence);
        },
        [] {});
    queue.set_main_thread(std::this_thread::get_id());

    std::atomic<int> finished{0};
    // Counts failed posts as well as replies that are missing or carry the wrong sequence.
    std::atomic<int> wrong_answers{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                if (i % 10 == 0) {
                    auto [sender, receiver] = make_reply_channel<int>();
                    if (!queue.post(Mixed{t, i, std::move(sender)}).has_value())
                        ++wrong_answers;
                    auto answer = receiver.wait();
                    if (!answer || *answer != i)
                        ++wrong_answers;
                } else {
                    const Route route = i % 3 == 0 ? Route::Queued : Route::Direct;
                    if (!queue.post(Mixed{t, i, std::nullopt}, route).has_value())
                        ++wrong_answers;
                }
            }
            ++finished;
        });
    }
    // The main thread keeps handling until every poster has finished and nothing is pending.
    // Posters blocked on a query finish only because this loop keeps answering them.
    while (finished.load() < threads || queue.has_pending())
        queue.handle_pending();
    for (auto& p : posters)
        p.join();

    EXPECT_EQ(wrong_answers.load(), 0);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads));
    // Each sender must show exactly 0 to 1499 in order, so no message was lost, duplicated or
    // reordered within its thread.
    for (const auto& [sender, order] : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(per_thread)) << "thread " << sender;
        for (int i = 0; i < per_thread; ++i)
            ASSERT_EQ(order[i], i) << "thread " << sender;
    }
}

} // namespace
} // namespace brisquel::shell
