#pragma once
// The two main-loop sources through which the GUI event loop does its work, on one GLib main
// context. Both are plain GLib, so their turn-by-turn order can be tested without a display.
//
// MainLoopQueue: the event loop's request queue (LoopQueue) with a source that is ready while
// anything is queued; posting threads wake the context after appending.
//
// DeferredCalls: the windowing queue. A call queued on a turn runs on a later turn, never on the
// one it was queued on, whatever else that turn dispatches: a turn runs only the calls that were
// queued before it began. Calls run in the order queued. Main thread only.

#include "shell/loop_queue.hpp"

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>

namespace brisquel::shell {

// A source attached to `context` whose prepare, check and dispatch steps call the given functions.
class CallbackSource {
  public:
    struct Steps {
        std::function<bool()> prepare; // at the start of a turn, before anything is dispatched
        std::function<bool()> check;   // after polling
        std::function<void()> dispatch;
    };
    CallbackSource(GMainContext* context, const char* name, Steps steps);
    ~CallbackSource();
    CallbackSource(const CallbackSource&) = delete;
    CallbackSource& operator=(const CallbackSource&) = delete;

  private:
    Steps m_steps;
    GSource* m_source = nullptr;
};

template <typename Message> class MainLoopQueue {
  public:
    using Handler = typename LoopQueue<Message>::Handler;

    MainLoopQueue(GMainContext* context, const char* name, Handler handler)
        : m_queue(std::move(handler), [context] { g_main_context_wakeup(context); }),
          m_source(context, name,
                   CallbackSource::Steps{[this] { return m_queue.has_pending(); },
                                         [this] { return m_queue.has_pending(); },
                                         [this] { m_queue.handle_pending(); }}) {}

    LoopQueue<Message>& queue() { return m_queue; }
    const LoopQueue<Message>& queue() const { return m_queue; }

  private:
    LoopQueue<Message> m_queue;
    CallbackSource m_source;
};

class DeferredCalls {
  public:
    using Call = std::function<void()>;

    DeferredCalls(GMainContext* context, const char* name);
    DeferredCalls(const DeferredCalls&) = delete;
    DeferredCalls& operator=(const DeferredCalls&) = delete;

    void push(Call call) { m_calls.push_back(std::move(call)); }
    bool empty() const { return m_calls.empty(); }

  private:
    bool start_turn();
    void run_due();

    std::deque<Call> m_calls;
    std::size_t m_due = 0; // how many of m_calls were queued before the current turn began
    CallbackSource m_source;
};

} // namespace brisquel::shell
