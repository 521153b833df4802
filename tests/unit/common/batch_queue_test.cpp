/*
 * Exercises BatchQueue, which gathers items put by any thread into batches that a single taker
 * drains. put answers Opened for the first item after a take (or on a fresh queue), Joined for
 * later items in the same batch, and Closed once the queue is closed. take hands back everything
 * pending in put order, or an empty deque, without waiting. close returns what was still pending
 * and makes every later put refuse its item. The contention test checks that an owner counting
 * Opened answers sees exactly as many non-empty batches.
 */
#include "common/batch_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brisquel {
namespace {

using Put = BatchQueue<int>::Put;

// Copies a taken batch into a vector so EXPECT_EQ can compare it with a braced list.
std::vector<int> as_vector(const std::deque<int>& batch) { return {batch.begin(), batch.end()}; }

TEST(BatchQueue, OnlyThePutAfterATakeOpensABatchAndATakeReturnsItInOrder) {
    BatchQueue<int> queue;
    // A take on a fresh queue returns an empty batch instead of blocking, which lets the
    // single-threaded test go on.
    EXPECT_TRUE(queue.take().empty());
    EXPECT_EQ(queue.put(1), Put::Opened);
    EXPECT_EQ(queue.put(2), Put::Joined);
    EXPECT_EQ(queue.put(3), Put::Joined);
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(as_vector(queue.take()), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.take().empty());
    // The take just before this emptied the queue, so this put starts a new batch and answers
    // Opened again.
    EXPECT_EQ(queue.put(4), Put::Opened);
    EXPECT_EQ(as_vector(queue.take()), (std::vector<int>{4}));
}

TEST(BatchQueue, ClosingHandsBackWhatWaitedAndRefusesEveryLaterPut) {
    BatchQueue<std::shared_ptr<int>> queue;
    auto waiting = std::make_shared<int>(1);
    ASSERT_EQ(queue.put(waiting), BatchQueue<std::shared_ptr<int>>::Put::Opened);
    std::deque<std::shared_ptr<int>> dropped = queue.close();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped.front(), waiting);
    EXPECT_TRUE(queue.closed());

    auto refused = std::make_shared<int>(2);
    EXPECT_EQ(queue.put(refused), BatchQueue<std::shared_ptr<int>>::Put::Closed);
    // The test's own pointer is then the only owner, which shows that put did not keep a copy of
    // the refused item.
    EXPECT_EQ(refused.use_count(), 1) << "the queue kept a refused item";
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.take().empty());
}

// Many threads put while the main thread takes: every item is taken once, each thread's items in
// the order put, and every batch the main thread takes was announced by exactly one Opened, so an
// owner that acts on Opened alone neither misses a batch nor wakes for an empty one.
TEST(BatchQueue, UnderContentionEveryBatchIsOpenedOnceAndNothingIsLostOrReordered) {
    // 6 threads × 5000 items gives 30000 items, enough for puts and takes to interleave many
    // times.
    constexpr int threads = 6;
    constexpr int per_thread = 5000;
    BatchQueue<std::pair<int, int>> queue;
    std::atomic<int> opened{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> putters;
    for (int t = 0; t < threads; ++t)
        putters.emplace_back([&, t] {
            for (int n = 0; n < per_thread; ++n)
                if (queue.put({t, n}) == BatchQueue<std::pair<int, int>>::Put::Opened)
                    ++opened;
            ++finished;
        });

    std::vector<int> next(threads, 0);
    int batches = 0;
    bool in_order = true;
    // Empty takes are skipped so they are not counted as batches. For each item, the sequence
    // number must be the next one expected from its thread.
    auto take_one = [&] {
        auto batch = queue.take();
        if (batch.empty())
            return;
        ++batches;
        for (const auto& [t, n] : batch) {
            in_order = in_order && n == next[t];
            next[t] = n + 1;
        }
    };
    // The main thread keeps taking while the putters run. Batches therefore open and close under
    // contention instead of all at the end.
    while (finished.load() < threads)
        take_one();
    for (std::thread& putter : putters)
        putter.join();
    // A last take after the joins collects whatever was put after the loop's final take.
    take_one();

    EXPECT_TRUE(in_order);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(next[t], per_thread) << "thread " << t;
    // Every non-empty batch must match exactly one Opened. More Opened answers would mean a
    // wake-up for nothing, and fewer would mean a missed batch.
    EXPECT_EQ(opened.load(), batches);
}

} // namespace
} // namespace brisquel
