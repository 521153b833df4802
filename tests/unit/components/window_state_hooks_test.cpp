// The component's hooks from set-up to the final exit event, with a real file in a temporary
// configuration directory and a window that logs its requests.

#include "components/window_state_format.hpp"
#include "components/window_state_hooks.hpp"

#include "window_state_fakes.hpp"
#include "window_state_files.hpp"

#include <gtest/gtest.h>

namespace brisquel::components {
namespace {

using testing::ScriptedWindow;
using testing::WindowListApp;
using Strings = std::vector<std::string>;

// The prev pair (300,100) differs from the position (320,130), so a test can tell whether tracking
// changed it. After a Moved event the prev pair takes the old position, which is why the
// skip-restore test expects 5,6 with 320,130.
constexpr SavedWindowState saved{1280, 820, 320, 130, 300, 100, false, true, false, false};

// Only the kind is set; every other field keeps its default.
shell::RunEvent run_event(shell::RunEvent::Kind kind) {
    shell::RunEvent event;
    event.kind = kind;
    return event;
}

shell::WindowEvent window_event(shell::WindowEvent::Kind kind) {
    shell::WindowEvent event;
    event.kind = kind;
    return event;
}

// Each test gets a fresh temporary directory and an app that lists one scripted window as open.
class WindowStateHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        // Tests clear this list to show that the window closed before the exit event. Whether it
        // is still listed decides if exit refreshes the entry from the live window.
        app->open_windows = {window};
        // This path matches the file only when the component asks hooks_for's directory callback
        // for this identifier, as the first test checks.
        config_dir = temp.path() + "/config/com.varnolux.tindral.desktop";
        file = config_dir + "/.window-state.json";
    }
    // Drops the listeners that window_ready added, so none stays on the window after the test's
    // hooks are gone.
    void TearDown() override { window->forget_listeners(); }
    // Hooks whose configuration directory lies in the temporary directory.
    shell::ComponentHooks hooks_for(WindowStateSettings settings = {}) {
        WindowStateEnvironment environment;
        // Records each identifier the component asks about and places its directory under the
        // temporary directory.
        environment.config_directory = [this](const std::string& identifier) -> std::optional<std::string> {
            asked_identifiers.push_back(identifier);
            return temp.path() + "/config/" + identifier;
        };
        // Runs each task at once, so any write is finished before the hook call returns and the
        // test can read the file right away.
        environment.runner = [](std::function<void()> task) { task(); };
        return make_window_state_hooks(std::move(settings), std::move(environment));
    }
    void set_up(shell::ComponentHooks& hooks) { ASSERT_TRUE(hooks.setup(app, nlohmann::json())); }
    void write_saved(const SavedStateMap& entries) {
        // A fresh temporary directory has no configuration directory, so it is made before the
        // file is written.
        ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0);
        testing::write_file(file, serialize_window_state(entries));
    }
    // Gives nullopt for a missing or unparsable file, so a comparison with an expected map fails
    // instead of throwing.
    std::optional<SavedStateMap> file_entries() {
        const auto text = testing::read_file(file);
        return text ? parse_window_state(*text) : std::nullopt;
    }

    testing::TempDir temp;
    std::string config_dir;
    std::string file;
    Strings asked_identifiers;
    std::shared_ptr<WindowListApp> app = std::make_shared<WindowListApp>();
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
};

TEST_F(WindowStateHooks, FirstRunRecordsTheLiveWindowAndWritesItAtExit) {
    auto hooks = hooks_for();
    set_up(hooks);
    window->size = {1000, 700};
    window->position = {460, 190};
    // With no saved entry, window_ready reads the live geometry in the logged order, then shows
    // and focuses the window and adds one listener.
    hooks.window_ready(window);
    EXPECT_EQ(window->log(), (Strings{"inner_size", "outer_position", "is_maximized", "is_visible", "is_decorated",
                                      "is_fullscreen", "show", "set_focus", "add_event_listener"}));
    EXPECT_EQ(window->listener_count(), 1u);
    EXPECT_FALSE(testing::read_file(file)) << "nothing is written before the exit event";

    window->visible = true;
    window->emit(window_event(shell::WindowEvent::Kind::CloseRequested));
    app->open_windows.clear(); // the window is gone before the exit event
    // None of these kinds writes the file; only Exit does.
    for (auto kind : {shell::RunEvent::Kind::Ready, shell::RunEvent::Kind::ExitRequested,
                      shell::RunEvent::Kind::WindowEvent, shell::RunEvent::Kind::WebviewEvent})
        hooks.run_event(*app, run_event(kind));
    EXPECT_FALSE(testing::read_file(file));
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    // The entry comes from the live reads at window_ready: 1000x700 at 460,190, with the prev pair
    // still 0,0.
    EXPECT_EQ(file_entries(), (SavedStateMap{{"main", {1000, 700, 460, 190, 0, 0, false, true, false, false}}}));
    EXPECT_EQ(asked_identifiers.front(), "com.varnolux.tindral.desktop");
}

TEST_F(WindowStateHooks, SecondRunRestoresAndTracksTheWindow) {
    write_saved({{"main", saved}});
    auto hooks = hooks_for();
    set_up(hooks);
    // The file is read once, at set-up.
    testing::write_file(file, "{}");
    hooks.window_ready(window);
    EXPECT_EQ(window->log(), (Strings{"set_decorations false", "available_monitors", "set_position 320,130",
                                      "set_size 1280x820", "set_fullscreen false", "show", "set_focus",
                                      "add_event_listener"}));

    shell::WindowEvent moved = window_event(shell::WindowEvent::Kind::Moved);
    moved.position = {50, 60};
    window->emit(moved);
    shell::WindowEvent resized = window_event(shell::WindowEvent::Kind::Resized);
    resized.size = {900, 600};
    window->emit(resized);
    // The window is still listed, so the moves and resizes are overwritten by the live window:
    // 1280x820 at 320,130, not 900x600 at 50,60.
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    // The window is still open at exit, so its entry is refreshed from the live window, except for
    // prev_x/prev_y, which only the tracking sets.
    EXPECT_EQ(file_entries(), (SavedStateMap{{"main", {1280, 820, 320, 130, 320, 130, false, false, false, false}}}));
}

// Both settings exclude "main", one by name and one through a filter that returns false for it.
TEST_F(WindowStateHooks, DeniedAndFilteredWindowsAreLeftAlone) {
    WindowStateSettings denied;
    denied.deny_list = {"main"};
    WindowStateSettings filtered;
    filtered.filter = [](const std::string& label) { return label != "main"; };
    for (auto* settings : {&denied, &filtered}) {
        // The same window serves both rounds, so its log is cleared first.
        window->clear_log();
        auto hooks = hooks_for(*settings);
        set_up(hooks);
        hooks.window_ready(window);
        EXPECT_TRUE(window->log().empty());
        hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
        // The file is still written at exit, as an empty object.
        EXPECT_EQ(testing::read_file(file), "{}") << "no entry for the window";
    }
}

TEST_F(WindowStateHooks, SkipRestoreStillTracksTheWindow) {
    write_saved({{"main", saved}});
    WindowStateSettings settings;
    settings.skip_restore_list = {"main"};
    // With only the position flag, tracking changes x,y and the prev pair; every other field keeps
    // its saved value.
    settings.flags = GeometryFlags::position;
    auto hooks = hooks_for(settings);
    set_up(hooks);
    hooks.window_ready(window);
    // The restore is skipped entirely: no set_* calls, and no show or focus.
    EXPECT_EQ(window->log(), (Strings{"add_event_listener"}));
    shell::WindowEvent moved = window_event(shell::WindowEvent::Kind::Moved);
    moved.position = {5, 6};
    window->emit(moved);
    app->open_windows.clear();
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    EXPECT_EQ(file_entries(), (SavedStateMap{{"main", {1280, 820, 5, 6, 320, 130, false, true, false, false}}}));
}

TEST_F(WindowStateHooks, FailedRestoreStillGivesTheWindowAnEntryAndAListener) {
    window->failing = {"inner_size"};
    auto hooks = hooks_for();
    set_up(hooks);
    hooks.window_ready(window);
    // The first failing query ends the restore, so show and set_focus never run, yet the listener
    // is still added.
    EXPECT_EQ(window->log(), (Strings{"inner_size", "add_event_listener"}));
    app->open_windows.clear();
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    // Nothing could be read, so the entry stays default-constructed.
    EXPECT_EQ(file_entries(), (SavedStateMap{{"main", SavedWindowState{}}}));
}

TEST_F(WindowStateHooks, LabelMappingNamesTheEntry) {
    WindowStateSettings settings;
    // The mapped label, not the window label, is the key for both lookup and saving.
    settings.label_mapping = [](const std::string& label) { return label + "-window"; };
    write_saved({{"main-window", saved}});
    auto hooks = hooks_for(settings);
    set_up(hooks);
    hooks.window_ready(window);
    EXPECT_EQ(window->log().front(), "set_decorations false");
    app->open_windows.clear();
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    // The window closed with no events, so its saved entry is written back unchanged.
    EXPECT_EQ(file_entries(), (SavedStateMap{{"main-window", saved}}));
}

TEST_F(WindowStateHooks, InvalidFileIsReplacedOnlyAtExit) {
    ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0);
    // An entry that lacks most of its fields makes the whole file count as absent.
    const std::string invalid = R"({"main": {"width": 1}})";
    testing::write_file(file, invalid);
    auto hooks = hooks_for();
    set_up(hooks);
    hooks.window_ready(window);
    // The first call is a live read, just as when no file exists.
    EXPECT_EQ(window->log().front(), "inner_size") << "an invalid file counts as none";
    EXPECT_EQ(testing::read_file(file), invalid);
    hooks.run_event(*app, run_event(shell::RunEvent::Kind::Exit));
    EXPECT_NE(testing::read_file(file), invalid);
}

TEST_F(WindowStateHooks, CommandsUseTheConfiguredFileName) {
    WindowStateSettings settings;
    settings.file_name = "state.json";
    auto hooks = hooks_for(settings);
    shell::Invoke call;
    call.command = "filename";
    call.body = nlohmann::json::object();
    std::optional<shell::PageAnswer> answer;
    call.respond = [&answer](shell::PageAnswer a) { answer = std::move(a); };
    set_up(hooks);
    ASSERT_TRUE(hooks.command(call));
    ASSERT_TRUE(answer);
    // The answer body is the file name encoded as a JSON string.
    EXPECT_EQ(std::get<std::string>(answer->body), "\"state.json\"");

    call.command = "save_window_state";
    call.respond = [&answer](shell::PageAnswer a) { answer = std::move(a); };
    ASSERT_TRUE(hooks.command(call));
    // No window was readied, so the save writes an empty object under the configured name.
    EXPECT_EQ(testing::read_file(config_dir + "/state.json"), "{}");
}

} // namespace
} // namespace brisquel::components
