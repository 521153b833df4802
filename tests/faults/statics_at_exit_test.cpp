// Objects that threads still use while the process exits: a worker posting a page command's
// answer, the bus thread answering Introspect. Each case runs in a child process, so the exit is
// real, and the worker acts after exit has run the destructors of everything made after the
// child started.

#include "common/main_context.hpp"
#include "components/single_instance_introspection.hpp"
#include "webview/scheme.hpp"

#include "../unit/common/scoped_environment.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace brisquel {
namespace {

using namespace std::chrono_literals;

// Shared between the exiting main thread and the worker; trivially destructible, so they outlive
// every destructor that exit runs.
std::atomic<bool> worker_go{false};
enum Verdict : int { pending, sound, broken };
std::atomic<int> worker_verdict{pending};

// Status of a child whose worker never came back or found the object broken.
constexpr int worker_stuck = 2;
constexpr int worker_found_it_broken = 3;

template <typename Done> bool iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Registered first, so it runs after the destructors of everything made later.
void let_the_worker_act() {
    worker_go = true;
    worker_go.notify_one();
    // Long enough for a sanitizer to finish its report of a worker that touched freed memory.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (worker_verdict == pending) {
        if (std::chrono::steady_clock::now() > deadline)
            _exit(worker_stuck);
        std::this_thread::sleep_for(1ms);
    }
    if (worker_verdict != sound)
        _exit(worker_found_it_broken);
}

// `prepare` makes and uses the object on the main thread; then the process exits, and during the
// exit a worker runs `use`, which says whether the object still works.
[[noreturn]] void exit_while_a_worker_uses(void (*prepare)(), bool (*use)()) {
    std::atexit(let_the_worker_act);
    prepare();
    // Outlives main's stack: exit returns to no caller.
    std::thread([use] {
        worker_go.wait(false);
        worker_verdict = use() ? sound : broken;
    }).detach();
    std::exit(0);
}

class StaticsAtExit : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh process, started like this one, so the objects are made only in the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Without a sanitizer a use of freed memory may well go through. The child's allocator
        // fills what is freed (and keeps no per-thread cache that would skip the filling), so
        // the worker meets a broken lock or broken text instead; the sanitizers bring allocators
        // of their own and report the freed memory itself.
        ::setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165", 1);
    }

  private:
    const testing::ScopedEnvironment m_saved{"GLIBC_TUNABLES"};
};

std::atomic<bool> answer_ran{false};

TEST_F(StaticsAtExit, AWorkerPostingAPageAnswerFindsTheSchemesQueue) {
    const auto prepare = [] {
        // An answer before the exit, taken up by the loop, so the queue holds nothing any more.
        std::atomic<bool> ran{false};
        webview::scheme_answer_queue().post([&ran] { ran = true; });
        if (!iterate_until([&] { return ran.load(); }))
            _exit(worker_found_it_broken);
    };
    // The answer still reaches whoever turns the main context, here the worker itself.
    const auto use = [] {
        webview::scheme_answer_queue().post([] { answer_ran = true; });
        return iterate_until([] { return answer_ran.load(); });
    };
    EXPECT_EXIT(exit_while_a_worker_uses(prepare, use), ::testing::ExitedWithCode(0), "^$");
}

std::atomic<std::size_t> document_size{0};

TEST_F(StaticsAtExit, TheBusThreadAnsweringIntrospectFindsTheDocument) {
    const auto prepare = [] { document_size = components::introspection_document().size(); };
    const auto use = [] {
        const std::string copy(components::introspection_document());
        return copy.size() == document_size && copy.starts_with("<!DOCTYPE node") && copy.ends_with("</node>\n");
    };
    EXPECT_EXIT(exit_while_a_worker_uses(prepare, use), ::testing::ExitedWithCode(0), "^$");
}

} // namespace
} // namespace brisquel
