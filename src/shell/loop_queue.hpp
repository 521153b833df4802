#pragma once
// The GUI event loop's request queue: unbounded, first in first out, shared by every posting
// thread. A message posted on the main thread is handled at once inside the call, unless it must
// go through the queue; one posted elsewhere is appended and the loop woken. Once the loop has
// ended the queue is closed and posting fails. Plain C++: the loop side supplies the handler and
// the wake-up.

#include "common/batch_queue.hpp"
#include "shell/loop_errors.hpp"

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
        std::lock_guard lock(m_main_mutex);
        m_main = id;
    }
    bool on_main_thread() const {
        std::lock_guard lock(m_main_mutex);
        return m_main == std::this_thread::get_id();
    }

    [[nodiscard]] Result<> post(Message message, Route route = Route::Direct) {
        if (route == Route::Direct && on_main_thread()) {
            if (m_pending.closed())
                return std::unexpected(send_failed());
            m_handler(std::move(message));
            return {};
        }
        if (m_pending.put(std::move(message)) == BatchQueue<Message>::Put::Closed)
            return std::unexpected(send_failed());
        m_wake();
        return {};
    }

    bool has_pending() const { return !m_pending.empty(); }

    // Main thread: handles what was queued before the call, in queue order. Messages queued while
    // these are handled wait for the next call.
    void handle_pending() {
        for (Message& message : m_pending.take())
            m_handler(std::move(message));
    }

    // The loop has ended: later posts fail, and what is still queued is dropped unhandled (its
    // queries' reply channels close unanswered).
    void close() { static_cast<void>(m_pending.close()); }

  private:
    Handler m_handler;
    Wake m_wake;
    mutable std::mutex m_main_mutex;
    std::thread::id m_main;
    BatchQueue<Message> m_pending;
};

} // namespace brisquel::shell
