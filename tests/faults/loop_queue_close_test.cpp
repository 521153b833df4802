// The GUI event loop's request queue when the loop ends while other threads are still posting.
// Run under ThreadSanitizer too.

#include "shell/loop_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace brisquel::shell {
namespace {

struct Message {
    std::size_t poster = 0;
    std::size_t seq = 0;
};

// The loop side: a wake-up the main thread can wait for.
class Waker {
  public:
    void wake() {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_one();
    }
    void wait_briefly() {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_woken; });
        m_woken = false;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
};

TEST(LoopQueueStress, ClosingWhilePostersRunFailsEveryLaterPostAndHandlesNothingMore) {
    constexpr std::size_t posters = 6;
    const auto main_id = std::this_thread::get_id();
    std::atomic<bool> closed{false};
    std::atomic<std::size_t> handled_after_close{0};
    Waker waker;
    LoopQueue<Message> queue(
        [&](Message) {
            if (closed.load())
                ++handled_after_close;
        },
        [&] { waker.wake(); });
    queue.set_main_thread(main_id);

    std::atomic<std::size_t> succeeded{0};
    std::atomic<bool> wrong_text{false}, success_after_failure{false};
    std::vector<std::thread> threads;
    for (std::size_t p = 0; p < posters; ++p)
        threads.emplace_back([&, p] {
            bool failed = false;
            for (std::size_t i = 0; i < 200000; ++i) {
                auto result = queue.post({p, i});
                if (result) {
                    ++succeeded;
                    success_after_failure = success_after_failure || failed;
                    continue;
                }
                wrong_text = wrong_text || result.error().message != "failed to send message to the webview";
                if (failed && i % 64 == 0)
                    break; // a few failures in a row are enough to see that it stays closed
                failed = true;
            }
        });

    while (succeeded.load() < 5000)
        queue.handle_pending();
    queue.close();
    closed = true;
    // Whatever was still queued was dropped at close: nothing is left to handle.
    EXPECT_FALSE(queue.has_pending());
    queue.handle_pending();
    for (auto& t : threads)
        t.join();
    queue.handle_pending();

    EXPECT_EQ(handled_after_close.load(), 0u);
    EXPECT_FALSE(wrong_text.load());
    EXPECT_FALSE(success_after_failure.load());
    EXPECT_FALSE(queue.post({0, 0}));
}

} // namespace
} // namespace brisquel::shell
