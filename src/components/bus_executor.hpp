#pragma once
// A thread of our own running a GLib main context of its own. A bus connection made while that
// context is the thread-default one delivers the method calls of the objects it exports there.

#include "common/error.hpp"
#include "common/gobject_ptr.hpp"

#include <functional>
#include <memory>

namespace brisquel::components {

class BusExecutor {
  private:
    // Only the factory can make one.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

  public:
    [[nodiscard]] static Result<std::unique_ptr<BusExecutor>> start();
    // Stops the loop and joins the thread; sources still pending on the context are dropped.
    ~BusExecutor();

    BusExecutor(const BusExecutor&) = delete;
    BusExecutor& operator=(const BusExecutor&) = delete;

    // Runs `task` on the executor thread, with the executor's context as thread-default, and
    // returns once it has run. Must not be called from the executor thread itself.
    void run(std::function<void()> task);

    explicit BusExecutor(PrivateTag);

  private:
    static gpointer thread_main(gpointer self);

    GMainContextPtr m_context;
    GMainLoopPtr m_loop;
    GThread* m_thread = nullptr;
};

} // namespace brisquel::components
