#pragma once
// Work handed to the thread that runs the GUI event loop, from any thread.

#include "common/batch_queue.hpp"

#include <functional>
#include <memory>

namespace brisquel {

using MainContextTask = std::move_only_function<void()>;

// Runs `task` as an idle callback of the default main context at `priority`, on a later turn of
// whichever thread iterates that context: the main thread, whose event loop it is. Never inline,
// whatever thread calls, not even on the main thread, which holds the default context from the
// shell's build to the end of the process. Once the event loop has ended nobody turns the context
// any more, so a task posted after the loop's last turn never runs.
void post_to_main_context(int priority, MainContextTask task);

// The same hand-over for a stream of small tasks: the tasks posted until the loop takes them up
// share one idle source (and one wake-up of the loop), and run from it in the order posted. A
// task posted while a batch runs waits for the next. Many answers ready at once then cost the
// loop one source instead of one each.
class MainContextQueue {
  public:
    explicit MainContextQueue(int priority)
        : m_priority(priority), m_tasks(std::make_shared<BatchQueue<MainContextTask>>()) {}
    MainContextQueue(const MainContextQueue&) = delete;
    MainContextQueue& operator=(const MainContextQueue&) = delete;

    void post(MainContextTask task);

  private:
    const int m_priority;
    // Shared with the source that will run the waiting batch, so a batch posted after the loop's
    // last turn is kept by the context like any other unrun task, whatever becomes of the queue.
    std::shared_ptr<BatchQueue<MainContextTask>> m_tasks;
};

} // namespace brisquel
