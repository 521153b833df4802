/*
 * Tests window commands first by calling run_window_command directly on a fixture of two fake
 * windows, checking the posted requests, the JSON answer text and how the target window is chosen.
 * Then it tests the component hooks: which command names they accept, and that each call is handed
 * as a task to a runner rather than run on the calling thread.
 */
#include "components/window_commands.hpp"

#include "window_commands_fakes.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace brisquel::components {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// main is the calling window; other can only be reached through a "label" in the body.
struct Fixture {
    std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>("main");
    std::shared_ptr<FakeWindow> other = std::make_shared<FakeWindow>("other");
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    Fixture() { app->open_windows = {main, other}; }

    // The default empty-object body has no label, so commands target main.
    shell::PageAnswer run(std::string_view command, shell::InvokeBody body = nlohmann::json::object()) {
        return run_window_command(command, body, main, app.get());
    }
};

// Answers carry JSON text, so a string result appears as "\"...\"" and a void result as "null";
// std::get throws if the body is not a string.
std::string text(const shell::PageAnswer& answer) { return std::get<std::string>(answer.body); }

// toggle_maximize must query first and then choose from the answer: a maximized window gets
// "unmaximize", any other gets "maximize".
TEST(WindowCommandsTest, EachCommandPostsItsRequestsAndAnswers) {
    struct Case {
        const char* command;
        bool maximized;
        std::vector<std::string> requests;
        std::string result;
    };
    const std::vector<Case> cases{
        {"close", false, {"close"}, "null"},
        {"hide", false, {"hide"}, "null"},
        {"minimize", false, {"minimize"}, "null"},
        {"start_dragging", false, {"start_dragging"}, "null"},
        {"is_maximized", false, {"is_maximized"}, "false"},
        {"is_maximized", true, {"is_maximized"}, "true"},
        {"toggle_maximize", false, {"is_maximized", "maximize"}, "null"},
        {"toggle_maximize", true, {"is_maximized", "unmaximize"}, "null"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.main->maximized = c.maximized;
        const auto answer = f.run(c.command);
        EXPECT_TRUE(answer.ok) << c.command;
        EXPECT_EQ(text(answer), c.result) << c.command;
        EXPECT_EQ(f.main->requests(), c.requests) << c.command;
        // The other window must never receive requests when no label is given.
        EXPECT_TRUE(f.other->requests().empty());
    }
}

// A missing, null or empty label, or a body that is not an object, falls back to the calling
// window. Matching is case-sensitive, so "Main" is not found, and a label of the wrong type or a
// bytes payload is an argument error naming the command.
TEST(WindowCommandsTest, LabelChoosesTheTargetWindow) {
    const nlohmann::json not_object = nlohmann::json::array({1});
    struct Case {
        std::string name;
        shell::InvokeBody body;
        std::string target; // "" : none, the answer is an error
        std::string error;
    };
    const std::vector<Case> cases{
        {"no label", nlohmann::json::object(), "main", ""},
        {"payload not an object", not_object, "main", ""},
        {"null", nlohmann::json{{"label", nullptr}}, "main", ""},
        {"empty", nlohmann::json{{"label", ""}}, "main", ""},
        {"main", nlohmann::json{{"label", "main"}}, "main", ""},
        {"other open window", nlohmann::json{{"label", "other"}}, "other", ""},
        {"unknown", nlohmann::json{{"label", "Main"}}, "", "window not found"},
        {"number", nlohmann::json{{"label", 42}}, "",
         "invalid args `label` for command `minimize`: invalid type: integer `42`, expected a string"},
        {"boolean", nlohmann::json{{"label", true}}, "",
         "invalid args `label` for command `minimize`: invalid type: boolean `true`, expected a string"},
        {"object", nlohmann::json{{"label", nlohmann::json::object()}}, "",
         "invalid args `label` for command `minimize`: invalid type: map, expected a string"},
        {"bytes", shell::RawBytes{{1, 2}}, "",
         "invalid args `label` for command `minimize`: command minimize expected a value for key label but the "
         "IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const auto answer = f.run("minimize", c.body);
        if (c.target.empty()) {
            EXPECT_FALSE(answer.ok) << c.name;
            // Error answers hold the message JSON-encoded as a string.
            EXPECT_EQ(text(answer), nlohmann::json(c.error).dump()) << c.name;
            // A failed lookup must post nothing to either window.
            EXPECT_TRUE(f.main->requests().empty()) << c.name;
            EXPECT_TRUE(f.other->requests().empty()) << c.name;
        } else {
            EXPECT_TRUE(answer.ok) << c.name << ": " << text(answer);
            EXPECT_EQ((c.target == "main" ? f.main : f.other)->requests(), std::vector<std::string>{"minimize"})
                << c.name;
        }
    }
}

// Runtime errors are prefixed with "runtime error: ", and a failing step ends the command before
// any later request.
TEST(WindowCommandsTest, RuntimeFailuresArePrefixedAndStopTheCommand) {
    Fixture f;
    f.main->posting_fails = true;
    EXPECT_EQ(text(f.run("hide")), "\"runtime error: failed to send message to the webview\"");
    // With posting failing, toggle_maximize stops at its first query, so no maximize request
    // follows.
    EXPECT_EQ(text(f.run("toggle_maximize")), "\"runtime error: failed to send message to the webview\"");

    Fixture g;
    g.main->query_dropped = true;
    const auto answer = g.run("toggle_maximize");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(text(answer), "\"runtime error: failed to receive message from webview\"");
    // The query was posted; nothing after it.
    EXPECT_EQ(g.main->requests(), std::vector<std::string>{"is_maximized"});
    EXPECT_EQ(text(g.run("is_maximized")), "\"runtime error: failed to receive message from webview\"");
}

// The accepted names are the six from the first test; any other name, including "maximize", the
// empty name or a different case, is declined and its answer callback never runs.
TEST(WindowComponentTest, TakesOnlyItsSixCommandsAndAnswersFromTheWorkerPool) {
    auto hooks = make_window_component_hooks();
    Fixture f;
    ASSERT_TRUE(hooks.setup(f.app, nlohmann::json::object()));

    std::promise<std::pair<shell::PageAnswer, std::thread::id>> answered;
    // The body's label names "other", so the command can only find it through the app handle given
    // to setup.
    shell::Invoke invoke{"minimize", nlohmann::json{{"label", "other"}}, {}, f.main, "main",
                         [&](shell::PageAnswer answer) { answered.set_value({std::move(answer), std::this_thread::get_id()}); }};
    ASSERT_TRUE(hooks.command(invoke));
    auto future = answered.get_future();
    // The default runner answers on a pool thread, so the test waits, with a ten-second limit,
    // instead of expecting an immediate answer.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [answer, thread] = future.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_NE(thread, std::this_thread::get_id());
    // The label resolved through the handle from the set-up step.
    EXPECT_EQ(f.other->requests(), std::vector<std::string>{"minimize"});

    for (const char* name : {"maximize", "set_size", "", "Minimize"}) {
        bool called = false;
        shell::Invoke declined{name, nlohmann::json::object(), {}, f.main, "main",
                               [&](shell::PageAnswer) { called = true; }};
        EXPECT_FALSE(hooks.command(declined)) << name;
        EXPECT_FALSE(called);
    }
}

TEST(WindowComponentTest, CallsRunAsSeparateTasks) {
    // Each call is a task of its own, handed to the runner; nothing runs on the calling thread.
    std::vector<std::function<void()>> tasks;
    // The runner stores tasks instead of running them, which shows that command() only queues
    // work.
    auto hooks = make_window_component_hooks([&](std::function<void()> task) { tasks.push_back(std::move(task)); });
    Fixture f;
    ASSERT_TRUE(hooks.setup(f.app, nlohmann::json::object()));
    std::vector<std::string> answers;
    for (const char* name : {"hide", "is_maximized"}) {
        shell::Invoke invoke{name, nlohmann::json::object(), {}, f.main, "main",
                             [&](shell::PageAnswer a) { answers.push_back(text(a)); }};
        ASSERT_TRUE(hooks.command(invoke));
    }
    // Before any task runs, no answer has been sent and no request has been posted.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(f.main->requests().empty());
    ASSERT_EQ(tasks.size(), 2u);
    for (auto& task : tasks)
        task();
    // Tasks run in the order they were queued, so the answers come in the same order as the calls.
    EXPECT_EQ(answers, (std::vector<std::string>{"null", "false"}));
}

} // namespace
} // namespace brisquel::components
