// The component's page commands: their arguments, their exact error texts, and that the two that
// touch windows run off the calling thread.

#include "components/window_state_commands.hpp"

#include "components/window_state_format.hpp"

#include "window_state_fakes.hpp"
#include "window_state_files.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace brisquel::components {
namespace {

using testing::ScriptedWindow;
using testing::WindowListApp;
using nlohmann::json;

// Fields in order width, height, x, y, prev_x, prev_y, maximized, visible, decorated, fullscreen.
// This is a visible, undecorated 1280x820 window at 320,130. Its previous position, 300,100,
// differs from x,y, so a restore shows which position it used.
constexpr SavedWindowState saved{1280, 820, 320, 130, 300, 100, false, true, false, false};

// Each test starts with three things: a core whose cache maps "main" to saved, a file location
// without a directory, and an app listing one ScriptedWindow, whose label defaults to "main".
class WindowStateCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        app->open_windows = {window};
        context.core = std::make_shared<WindowStateCore>();
        context.core->cache.entries.insert_or_assign("main", saved);
        // The directory function yields no directory, so a save fails until a test replaces it.
        // ".window-state.json" is the name the filename command answers with.
        context.location = {[] { return std::optional<std::string>(); }, ".window-state.json"};
        context.app = app;
    }
    // The body a page call would carry.
    static shell::InvokeBody body(const char* json_text) { return json::parse(json_text); }
    // Also checks that the answer is refused. The message comes as JSON string text, so it is
    // parsed and unwrapped: "\"Main\"" becomes Main.
    static std::string error_of(const shell::PageAnswer& answer) {
        EXPECT_FALSE(answer.ok);
        return json::parse(std::get<std::string>(answer.body)).get<std::string>();
    }

    std::shared_ptr<WindowListApp> app = std::make_shared<WindowListApp>();
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
    WindowStateCommandContext context;
};

TEST_F(WindowStateCommands, ArgumentErrorsAndRefusalsHaveTheirTexts) {
    struct Case {
        const char* command;
        shell::InvokeBody body;
        std::string message;
    };
    // An argument error is this prefix, which names the argument and the command, followed by the
    // decoder's detail. Refusals made after decoding, such as bad flag bits or an unknown window,
    // carry bare texts.
    const std::string restore_label = "invalid args `label` for command `restore_state`: ";
    const std::string restore_flags = "invalid args `flags` for command `restore_state`: ";
    const std::string save_flags = "invalid args `flags` for command `save_window_state`: ";
    // A body that is not an object, or has no label, reports the missing label even when it holds
    // flags. Flags must be an integer from 0 to 4294967295, and an in-range value with unknown
    // bits, such as 64, is refused after decoding. Labels match case-sensitively, so "Main" finds
    // no window.
    const Case cases[] = {
        {"restore_state", body("{}"), restore_label + "command restore_state missing required key label"},
        {"restore_state", body("[]"), restore_label + "command restore_state missing required key label"},
        {"restore_state", body(R"({"flags": 64})"), restore_label + "command restore_state missing required key label"},
        {"restore_state", body(R"({"label": 5})"), restore_label + "invalid type: integer `5`, expected a string"},
        {"restore_state", body(R"({"label": null})"), restore_label + "invalid type: null, expected a string"},
        {"restore_state", body(R"({"label": ["main"]})"), restore_label + "invalid type: sequence, expected a string"},
        {"restore_state", shell::RawBytes{{1, 2}},
         restore_label + "command restore_state expected a value for key label but the IPC call used a bytes payload"},
        {"restore_state", body(R"({"label": "main", "flags": "1"})"),
         restore_flags + "invalid type: string \"1\", expected u32"},
        {"restore_state", body(R"({"label": "main", "flags": -1})"),
         restore_flags + "invalid value: integer `-1`, expected u32"},
        {"restore_state", body(R"({"label": "main", "flags": 4294967296})"),
         restore_flags + "invalid value: integer `4294967296`, expected u32"},
        {"restore_state", body(R"({"label": "main", "flags": 1.5})"),
         restore_flags + "invalid type: floating point `1.5`, expected u32"},
        {"restore_state", body(R"({"label": "main", "flags": 64})"), "Invalid state flags bits: 64"},
        {"restore_state", body(R"({"label": "main", "flags": 4294967295})"), "Invalid state flags bits: 4294967295"},
        {"restore_state", body(R"({"label": "Main"})"), "Couldn't find window with label: Main"},
        {"save_window_state", body(R"({"flags": true})"), save_flags + "invalid type: boolean `true`, expected u32"},
        {"save_window_state", body(R"({"flags": {}})"), save_flags + "invalid type: map, expected u32"},
        {"save_window_state", body(R"({"flags": 100})"), "Invalid state flags bits: 100"},
    };
    // Dispatches on the command name; the streamed text names the failing case.
    for (const auto& c : cases) {
        const bool save = std::string_view(c.command) == "save_window_state";
        const auto answer = save ? run_save_window_state(context, c.body) : run_restore_state(context, c.body);
        EXPECT_EQ(error_of(answer), c.message) << c.command << " " << c.message;
    }
    // Across every case, including the unknown label "Main", not one request or query reached the
    // window.
    EXPECT_TRUE(window->log().empty()) << "a refused call touches no window";
}

// Flags 1 selects only the size, and 0 selects nothing and sends no request. A null flags value
// acts like an absent one and applies every aspect in the full order. Success answers with JSON
// null.
TEST_F(WindowStateCommands, RestoreStateAppliesTheEntryWithTheFlagsGiven) {
    struct Case {
        const char* body;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {R"({"label": "main", "flags": 1})", {"set_size 1280x820"}},
        {R"({"label": "main", "flags": 0})", {}},
        {R"({"label": "main", "flags": null})",
         {"set_decorations false", "available_monitors", "set_position 320,130", "set_size 1280x820",
          "set_fullscreen false", "show", "set_focus"}},
    };
    for (const auto& c : cases) {
        // The window outlives each case, so its log is emptied before every run.
        window->clear_log();
        const auto answer = run_restore_state(context, body(c.body));
        EXPECT_TRUE(answer.ok) << c.body;
        EXPECT_EQ(std::get<std::string>(answer.body), "null") << c.body;
        EXPECT_EQ(window->log(), c.requests) << c.body;
    }
}

TEST_F(WindowStateCommands, RestoreStateFindsTheWindowByItsOwnLabel) {
    // The mapping names the cache key, not the window the page asks for.
    context.core->label_mapping = [](const std::string& label) { return "mapped-" + label; };
    context.core->cache.entries.insert_or_assign("mapped-main", saved);
    // With flags 1 only set_size is sent: the size comes from the mapped-main entry and goes to
    // the window labelled main.
    EXPECT_TRUE(run_restore_state(context, body(R"({"label": "main", "flags": 1})")).ok);
    EXPECT_EQ(window->log(), std::vector<std::string>{"set_size 1280x820"});
    // The window lookup uses the label unmapped, so no open window answers to mapped-main.
    EXPECT_EQ(error_of(run_restore_state(context, body(R"({"label": "mapped-main"})"))),
              "Couldn't find window with label: mapped-main");
}

TEST_F(WindowStateCommands, ErrorsOfTheOperationsReachTheCaller) {
    // set_size fails, so the restore stops there and its error text reaches the page unchanged.
    window->failing = {"set_size"};
    EXPECT_EQ(error_of(run_restore_state(context, body(R"({"label": "main"})"))),
              "failed to send message to the webview");
    // No location for the file.
    EXPECT_EQ(error_of(run_save_window_state(context, body("{}"))),
              "no configuration directory for the window-state file");
}

TEST_F(WindowStateCommands, SaveWindowStateWritesTheFile) {
    testing::TempDir temp;
    // config_dir is a subdirectory that does not exist yet; the file read below expects the save
    // to create it.
    const std::string config_dir = temp.path() + "/app";
    context.location.directory = [config_dir] { return std::optional(config_dir); };
    // The live size differs from the saved 1280x820. The fake's default also reports the window as
    // not visible, unlike the saved entry.
    window->size = {999, 555};

    const auto answer = run_save_window_state(context, body(R"({"flags": 1})"));
    ASSERT_TRUE(answer.ok) << std::get<std::string>(answer.body);
    EXPECT_EQ(std::get<std::string>(answer.body), "null");
    // Flags 1 refreshes only the size, so width and height become 999x555. visible stays true
    // although the live window reports false, and the file holds exactly the serialized entry.
    SavedWindowState expected = saved;
    expected.width = 999;
    expected.height = 555;
    EXPECT_EQ(testing::read_file(config_dir + "/.window-state.json"), serialize_window_state({{"main", expected}}));
}

// handle_window_state_command answers filename itself, hands restore_state and save_window_state
// to the runner, and returns false for names it does not know.
TEST_F(WindowStateCommands, FilenameIsAnsweredAtOnceAndTheOthersGoToTheWorker) {
    const auto shared = std::make_shared<const WindowStateCommandContext>(context);
    std::vector<std::function<void()>> queued;
    // Tasks are queued instead of run, so the test decides when each command's work happens.
    const WorkerRunner runner = [&queued](std::function<void()> task) { queued.push_back(std::move(task)); };
    std::vector<shell::PageAnswer> answers;
    // Builds a call whose respond callback appends to answers, and returns whether the handler
    // took the command.
    auto invoke = [&](const char* command, const char* json_text) {
        shell::Invoke call;
        call.command = command;
        call.body = json::parse(json_text);
        call.respond = [&answers](shell::PageAnswer answer) { answers.push_back(std::move(answer)); };
        return handle_window_state_command(shared, call, runner);
    };

    // The filename is answered synchronously as JSON string text, and nothing is queued.
    EXPECT_TRUE(invoke("filename", "{}"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(std::get<std::string>(answers[0].body), "\".window-state.json\"");
    EXPECT_TRUE(queued.empty());

    // Unknown names, including a camel-case spelling, are declined without an answer or a queued
    // task.
    EXPECT_FALSE(invoke("save", "{}"));
    EXPECT_FALSE(invoke("restoreState", "{}"));
    EXPECT_TRUE(queued.empty());

    EXPECT_TRUE(invoke("restore_state", R"({"label": "main", "flags": 1})"));
    // Flags 99 hold invalid bits, yet the call is accepted and queued; the flags are checked only
    // when the task runs.
    EXPECT_TRUE(invoke("save_window_state", R"({"flags": 99})"));
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(answers.size(), 1u) << "answered only when the worker runs them";
    // Running the queue in order answers restore_state with null, then save_window_state with its
    // flag error.
    for (auto& task : queued)
        task();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(std::get<std::string>(answers[1].body), "null");
    EXPECT_EQ(error_of(answers[2]), "Invalid state flags bits: 99");
}

// run_in_worker_thread must run the task on a thread other than the caller's. The ten-second wait
// turns a task that never runs into a failure instead of a hang.
TEST(WindowStateWorker, RunsTheTaskOnAnotherThread) {
    std::promise<std::thread::id> ran;
    auto done = ran.get_future();
    run_in_worker_thread([&ran] { ran.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
}

} // namespace
} // namespace brisquel::components
