#pragma once
// The GUI event loop's request queue: unbounded, first in first out, shared by every posting
// thread. A message posted on the main thread is handled at once inside the call, unless it must
// go through the queue; one posted elsewhere is appended and the loop woken. Once the loop has
// ended the queue is closed and posting fails. Plain C++: the loop side supplies the handler and
// the wake-up.

#include "shell/loop_errors.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace brisquel::shell {

enum class Route {
    Direct, // handled inline on the main thread, queued elsewhere
    Queued, // always queued, also from the main thread
};

template <typename Message> class LoopQueue {
  public:
    using Handler = std::function<void(Message)>;
    using Wake = std::function<void()>;

    LoopQueue(Handler handler, Wake wake) : m_handler(std::move(handler)), m_wake(std::move(wake)) {}
    LoopQueue(const LoopQueue&) = delete;
    LoopQueue& operator=(const LoopQueue&) = delete;

    // The thread that handles messages; set when the shell is built and again when the loop runs.
    void set_main_thread(std::thread::id id) {
        std::lock_guard lock(m_mutex);
        m_main = id;
    }
    bool on_main_thread() const {
        std::lock_guard lock(m_mutex);
        return m_main == std::this_thread::get_id();
    }

    [[nodiscard]] Result<> post(Message message, Route route = Route::Direct) {
        {
            std::unique_lock lock(m_mutex);
            if (m_closed)
                return std::unexpected(send_failed());
            if (route == Route::Queued || m_main != std::this_thread::get_id()) {
                m_pending.push_back(std::move(message));
                lock.unlock();
                m_wake();
                return {};
            }
        }
        m_handler(std::move(message));
        return {};
    }

    bool has_pending() const {
        std::lock_guard lock(m_mutex);
        return !m_pending.empty();
    }

    // Main thread: handles what was queued before the call, in queue order. Messages queued while
    // these are handled wait for the next call.
    void handle_pending() {
        std::deque<Message> batch;
        {
            std::lock_guard lock(m_mutex);
            batch.swap(m_pending);
        }
        while (!batch.empty()) {
            Message message = std::move(batch.front());
            batch.pop_front();
            m_handler(std::move(message));
        }
    }

    // The loop has ended: later posts fail, and what is still queued is dropped unhandled (its
    // queries' reply channels close unanswered).
    void close() {
        std::deque<Message> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            dropped.swap(m_pending);
        }
    }

  private:
    Handler m_handler;
    Wake m_wake;
    mutable std::mutex m_mutex;
    std::thread::id m_main;
    std::deque<Message> m_pending;
    bool m_closed = false;
};

} // namespace brisquel::shell
