// The worker pool when the system refuses it a new thread. A page that floods calls while every
// worker is busy makes the pool start threads; under a process limit that start fails, yet GLib
// keeps the task queued and runs it once a worker is free. The task's closure must live until then.
//
// The limit is set in a forked child that has given up root (root ignores RLIMIT_NPROC), so the
// rest of the test process keeps its threads and its rights.

#include "components/window_commands.hpp"

#include "../unit/common/as_nobody.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace brisquel::components {
namespace {

using namespace std::chrono_literals;

// What the child reports through its exit status.
enum ChildStatus : int {
    Ran = 0,
    NotRoot = 10,         // could not give up root: the limit cannot be shown
    LimitNotEnforced = 11, // a thread started despite the limit
    ClosureFreed = 12,    // the queued task's closure was destroyed before it ran
    NeverRan = 13,
    RanTwice = 14,
};

bool thread_can_start() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

ChildStatus flood_under_limit() {
    if (!brisquel::testing::drop_to_nobody())
        return NotRoot;

    // One worker, kept busy, so the next task needs a thread of its own.
    std::promise<void> busy_started;
    std::promise<void> release_busy;
    auto released = release_busy.get_future().share();
    run_on_worker_pool([&busy_started, released] {
        busy_started.set_value();
        released.wait();
    });
    busy_started.get_future().wait();

    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    const rlimit low{1, limit.rlim_max};
    setrlimit(RLIMIT_NPROC, &low);
    if (thread_can_start())
        return LimitNotEnforced;

    auto token = std::make_shared<int>(0);
    std::atomic<int> runs = 0;
    run_on_worker_pool([token, &runs] { ++runs; });
    const bool closure_alive = token.use_count() == 2;

    setrlimit(RLIMIT_NPROC, &limit);
    release_busy.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (runs == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms); // room for a second, wrong run
    if (!closure_alive)
        return ClosureFreed;
    if (runs == 0)
        return NeverRan;
    return runs == 1 ? Ran : RanTwice;
}

TEST(WorkerPoolUnderThreadLimit, ATaskQueuedWhileNoThreadCanStartRunsOnceAWorkerIsFree) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        _exit(flood_under_limit());

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == NotRoot)
        GTEST_SKIP() << "needs root, to give it up for an account whose thread limit holds";
    EXPECT_NE(code, LimitNotEnforced) << "a thread started despite RLIMIT_NPROC";
    EXPECT_NE(code, ClosureFreed) << "the queued task's closure was freed before the task ran";
    EXPECT_NE(code, NeverRan);
    EXPECT_NE(code, RanTwice);
    EXPECT_EQ(code, Ran);
}

} // namespace
} // namespace brisquel::components
