#pragma once
// Items that any thread hands to the main thread, taken a batch at a time: a take returns, in the
// order put, everything put since the previous take, so an item put while a batch is handled
// waits for the next one. Plain C++: the owner decides how the main thread learns that a batch is
// waiting (a wake-up, a source of its own) and what an item that is never taken means.

#include <deque>
#include <mutex>
#include <utility>

namespace brisquel {

template <typename Item> class BatchQueue {
  public:
    enum class Put {
        Opened, // the first item since the last take: the main thread has to be told
        Joined, // added to a batch that the main thread has been told of and not taken yet
        Closed, // refused: the queue is closed
    };

    BatchQueue() = default;
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    // A refused item is destroyed after the lock is let go.
    [[nodiscard]] Put put(Item item) {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return Put::Closed;
        m_waiting.push_back(std::move(item));
        return m_waiting.size() == 1 ? Put::Opened : Put::Joined;
    }

    // Main thread: the waiting batch; the next put opens a new one.
    [[nodiscard]] std::deque<Item> take() {
        std::deque<Item> batch;
        std::lock_guard lock(m_mutex);
        batch.swap(m_waiting);
        return batch;
    }

    bool empty() const {
        std::lock_guard lock(m_mutex);
        return m_waiting.empty();
    }

    bool closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // Later puts are refused. Returns what was still waiting, for the caller to drop outside the
    // lock.
    [[nodiscard]] std::deque<Item> close() {
        std::deque<Item> dropped;
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_waiting);
        return dropped;
    }

  private:
    mutable std::mutex m_mutex;
    std::deque<Item> m_waiting;
    bool m_closed = false;
};

} // namespace brisquel
