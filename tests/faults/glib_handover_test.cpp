// Our data crossing threads through GLib: tasks run on the bus executor, second-instance calls that
// arrive there and post window requests to the event loop, and page commands on GLib's worker pool
// that ask the event loop and wait for its answer. Everything the threads share is plain data
// without a lock of its own, so in the ThreadSanitizer build a hand-over that is not announced
// shows as a race.

#include "components/bus_executor.hpp"
#include "components/single_instance_bus.hpp"
#include "components/window_commands.hpp"
#include "main/second_instance.hpp"
#include "shell/loop_queue.hpp"
#include "shell/reply_channel.hpp"

#include "fake_app.hpp"
#include "private_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brisquel {
namespace {

using namespace std::chrono_literals;

// The main thread's side of the event loop: a queue of tasks that other threads post to, handled
// on the thread that calls `run_until`.
class EventLoop {
  public:
    EventLoop()
        : m_queue([](std::function<void()> task) { task(); },
                  [this] {
                      std::lock_guard lock(m_mutex);
                      m_woken = true;
                      m_wake.notify_one();
                  }) {
        m_queue.set_main_thread(std::this_thread::get_id());
    }

    Result<> post(std::function<void()> task) { return m_queue.post(std::move(task), shell::Route::Queued); }

    // Handles posted tasks until `done` holds; false after 60 s without it.
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            {
                std::unique_lock lock(m_mutex);
                if (!m_wake.wait_until(lock, deadline, [&] { return m_woken; }))
                    return false;
                m_woken = false;
            }
            m_queue.handle_pending();
        }
        return true;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    shell::LoopQueue<std::function<void()>> m_queue;
};

// Window "main" as the shell gives it out: requests and queries go to the event loop; what the loop
// does with them is recorded on the main thread only.
class LoopWindow : public components::testing::FakeWindow {
  public:
    explicit LoopWindow(EventLoop& loop) : FakeWindow("main"), m_loop(loop) {}

    std::vector<std::string> handled; // main thread only
    bool maximized = false;           // main thread only

    Result<> unminimize() override { return post("unminimize"); }
    Result<> set_focus() override { return post("set_focus"); }
    Result<bool> is_maximized() override {
        auto [sender, receiver] = shell::make_reply_channel<bool>();
        auto shared = std::make_shared<shell::ReplySender<bool>>(std::move(sender));
        BRISQUEL_TRY_VOID(m_loop.post([this, shared] {
            handled.push_back("is_maximized");
            shared->send(maximized);
        }));
        return receiver.wait();
    }

  private:
    Result<> post(std::string request) {
        return m_loop.post([this, request = std::move(request)] { handled.push_back(request); });
    }

    EventLoop& m_loop;
};

TEST(GlibHandOver, BusExecutorTasksSeeTheCallersDataAndTheCallerSeesTheirs) {
    auto executor = components::BusExecutor::start();
    ASSERT_TRUE(executor);
    std::vector<int> values; // no lock: run() is the only hand-over, in both directions
    std::thread::id executor_thread;
    for (int i = 0; i < 500; ++i) {
        values.push_back(i);
        (*executor)->run([&] {
            executor_thread = std::this_thread::get_id();
            values.back() *= 2;
        });
        ASSERT_EQ(values.back(), 2 * i);
    }
    EXPECT_NE(executor_thread, std::this_thread::get_id());
}

class SecondInstanceOverTheBus : public components::testing::PrivateBusTest {};

TEST_F(SecondInstanceOverTheBus, CallsFromManyPeersEachQueueUnminimiseThenFocus) {
    EventLoop loop;
    auto window = std::make_shared<LoopWindow>(loop);
    auto app = std::make_shared<components::testing::FakeApp>();
    app->windows_by_webview["main"] = window;

    const components::BusNames names = components::derive_bus_names("test.brisquel.threads");
    components::Claim claim =
        components::claim_bus_name(address(), names, [app](std::vector<std::string> argv, std::string cwd) {
            on_second_instance(*app, std::move(argv), std::move(cwd));
        });
    ASSERT_EQ(claim.outcome, components::ClaimOutcome::Owner);

    // Later launches at once, each with a connection of its own, as separate processes would.
    constexpr int launches = 8;
    constexpr int calls_each = 10;
    std::vector<std::thread> peers;
    std::atomic<int> answered = 0;
    for (int p = 0; p < launches; ++p) {
        peers.emplace_back([&, p] {
            for (int c = 0; c < calls_each; ++c) {
                const std::string argv0 = "/usr/bin/Brisquel-" + std::to_string(p);
                const std::vector<std::string> argv{argv0, "--call", std::to_string(c)};
                components::forward_launch(address(), names, argv, "/home/u");
                ++answered;
            }
        });
    }
    const bool all_handled = loop.run_until([&] { return window->handled.size() == 2 * launches * calls_each; });
    for (auto& peer : peers)
        peer.join();
    ASSERT_TRUE(all_handled) << window->handled.size();
    EXPECT_EQ(answered.load(), launches * calls_each);
    // Each call's pair stays together and in order: the executor runs one callback at a time.
    for (std::size_t i = 0; i < window->handled.size(); i += 2) {
        EXPECT_EQ(window->handled[i], "unminimize") << i;
        EXPECT_EQ(window->handled[i + 1], "set_focus") << i;
    }
    EXPECT_EQ(app->webview_lookups().size(), static_cast<std::size_t>(launches * calls_each));
}

TEST(WorkerPoolHandOver, PageCommandsAskTheLoopAndAnswerOnce) {
    EventLoop loop;
    auto window = std::make_shared<LoopWindow>(loop);
    window->maximized = true;
    auto app = std::make_shared<components::testing::FakeApp>();
    auto hooks = components::make_window_component_hooks();
    ASSERT_TRUE(hooks.setup(app, nlohmann::json::object()));

    // Many calls in flight at once, so the pool runs them on several threads that all wait on the
    // loop; each answer is handed back to the loop, as the page bridge does.
    constexpr int calls = 300;
    std::vector<std::string> answers(calls); // main thread only
    int answer_count = 0;                    // main thread only
    for (int i = 0; i < calls; ++i) {
        nlohmann::json body{{"call", i}};
        shell::Invoke invoke{"is_maximized", std::move(body), {}, window, "main", [&, i](shell::PageAnswer answer) {
                                 ASSERT_TRUE(loop.post([&, i, answer = std::move(answer)] {
                                     answers[i] = std::get<std::string>(answer.body);
                                     ++answer_count;
                                 }));
                             }};
        ASSERT_TRUE(hooks.command(invoke));
    }
    ASSERT_TRUE(loop.run_until([&] { return answer_count == calls; })) << answer_count;
    EXPECT_EQ(std::ranges::count(answers, "true"), calls);
    EXPECT_EQ(std::ranges::count(window->handled, "is_maximized"), calls);
}

} // namespace
} // namespace brisquel
