/*
 * Tests ShellComponent creation and ComponentList through components whose hooks append lines to a
 * shared Journal, so each test compares the journal with the expected order of hook calls. Adding
 * a name already in the list moves that component to the end. run_setups runs each setup at most
 * once across passes and stops at the first failure. Run events, window-ready calls and page
 * scripts go to every component that carries the hook, in list order. The last test checks
 * ShellBuilder's default setup and its any_thread flag.
 */
#include "shell/builder.hpp"
#include "shell/component_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::shell {
namespace {

// A handle for hooks that must not use it.
struct NoApp final : AppHandle {
    // context() aborts, so any hook that uses this handle ends the test at once. The window
    // lookups return null, and windows() returns an empty list.
    const config::AppContext& context() const override { std::abort(); }
    std::shared_ptr<WindowOps> window(std::string_view) override { return nullptr; }
    std::shared_ptr<WindowOps> window_of_webview(std::string_view) override { return nullptr; }
    std::vector<std::shared_ptr<WindowOps>> windows() override { return {}; }
    void clear_resources() override {}
};

// Records which hooks ran, in order.
struct Journal {
    std::vector<std::string> lines;
};

// The journal is captured by reference and must outlive the component. Each hook appends "setup
// NAME CONFIG", "event NAME KIND" or "ready NAME". Setup returns setup_result, which is success
// unless the caller passes a failure.
ShellComponent recording(const std::string& name, Journal& journal, Result<> setup_result = {}) {
    ComponentHooks hooks;
    hooks.setup = [&journal, name, setup_result](std::shared_ptr<AppHandle>, const nlohmann::json& config) {
        journal.lines.push_back("setup " + name + " " + config.dump());
        return setup_result;
    };
    hooks.run_event = [&journal, name](AppHandle&, const RunEvent& event) {
        journal.lines.push_back("event " + name + " " + std::to_string(static_cast<int>(event.kind)));
    };
    hooks.window_ready = [&journal, name](const std::shared_ptr<WindowOps>&) {
        journal.lines.push_back("ready " + name);
    };
    auto made = ShellComponent::create(name, std::move(hooks));
    EXPECT_TRUE(made.has_value()) << name;
    return std::move(*made);
}

std::vector<std::string> names(const ComponentList& list) {
    std::vector<std::string> out;
    for (const auto& c : list.items())
        out.push_back(c.name());
    return out;
}

TEST(ShellComponentTest, ReservedNamesAreRefusedOthersAccepted) {
    // Only exact matches are refused, and the error message names the refused name. Variants that
    // differ in case or by a suffix, such as "Core", "core2" and "__brisquel_", are accepted.
    for (const char* reserved : {"core", "__brisquel"}) {
        auto made = ShellComponent::create(reserved, {});
        ASSERT_FALSE(made.has_value()) << reserved;
        EXPECT_NE(made.error().message.find(reserved), std::string::npos);
    }
    for (const char* name : {"single-instance", "window-state", "Core", "core2", "__brisquel_"})
        EXPECT_TRUE(ShellComponent::create(name, {}).has_value()) << name;
    // The shell's own components may carry the reserved name.
    EXPECT_EQ(ComponentList::make_own("__brisquel", {}).name(), "__brisquel");
}

TEST(ComponentListTest, AddingAnExistingNameRemovesTheOldOneAndAppends) {
    Journal journal;
    ComponentList list;
    list.add(recording("a", journal));
    list.add(recording("b", journal));
    list.add(recording("c", journal));
    list.add(recording("a", journal));
    // Adding "a" again removes it from first place and appends it, so the order is b, c, a.
    EXPECT_EQ(names(list), (std::vector<std::string>{"b", "c", "a"}));
}

TEST(ComponentListTest, SetUpStepsRunInListOrderAndOnlyOnce) {
    Journal journal;
    ComponentList list;
    list.add(recording("first", journal));
    list.add(recording("second", journal));
    // Only "second" has a config entry, so "first" receives a null json, which dumps as "null".
    ComponentConfigs configs{{"second", nlohmann::json{{"k", 1}}}};

    ASSERT_TRUE(list.run_setups(nullptr, configs).has_value());
    // The second pass adds no lines to the journal, so a setup that has already run is not run
    // again.
    ASSERT_TRUE(list.run_setups(nullptr, configs).has_value());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"setup first null", "setup second {\"k\":1}"}));
}

TEST(ComponentListTest, ComponentsSetUpWhenAddedAreSkippedByTheLaterPass) {
    Journal journal;
    ComponentList list;
    list.add(recording("program", journal));
    list.add(recording("own", journal));
    // run_setup_of_last sets up only "own", the most recently added component. The full pass that
    // follows then runs only "program".
    ASSERT_TRUE(list.run_setup_of_last(nullptr, {}).has_value());
    ASSERT_TRUE(list.run_setups(nullptr, {}).has_value());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"setup own null", "setup program null"}));
}

TEST(ComponentListTest, TheFirstFailingSetUpStopsThePass) {
    Journal journal;
    ComponentList list;
    list.add(recording("ok", journal));
    list.add(recording("broken", journal, fail(ErrorKind::Other, "no bus")));
    list.add(recording("never", journal));
    auto pass = list.run_setups(nullptr, {});
    ASSERT_FALSE(pass.has_value());
    EXPECT_EQ(pass.error().message, "no bus");
    // "never" is absent from the journal: the pass returns the failing setup's error and runs no
    // later setup.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"setup ok null", "setup broken null"}));
}

TEST(ComponentListTest, RunEventsAndWindowReadyGoToEveryComponentInListOrder) {
    Journal journal;
    ComponentList list;
    list.add(recording("x", journal));
    // A component without hooks is passed over by both deliveries without any error.
    list.add(ComponentList::make_own("silent", {})); // no hooks at all
    list.add(recording("y", journal));
    RunEvent exit_event;
    exit_event.kind = RunEvent::Kind::Exit;

    NoApp app;
    list.deliver_run_event(app, exit_event);
    list.deliver_window_ready(nullptr);
    const std::string exit_kind = std::to_string(static_cast<int>(RunEvent::Kind::Exit));
    // The run event reaches every component before any window-ready call does, and each delivery
    // follows list order.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"event x " + exit_kind, "event y " + exit_kind, "ready x",
                                                       "ready y"}));
}

TEST(ComponentListTest, PageScriptsFollowListOrderAndSkipComponentsWithout) {
    ComponentList list;
    list.add(ComponentList::make_own("none", {}));
    ComponentHooks path;
    path.page_script = "path();";
    ComponentHooks window;
    window.page_script = "window();";
    list.add(ComponentList::make_own("path", std::move(path)));
    list.add(ComponentList::make_own("window", std::move(window)));
    // page_scripts includes only components that have a script, in list order. find returns null
    // for a name not in the list.
    EXPECT_EQ(list.page_scripts(), (std::vector<std::string_view>{"path();", "window();"}));
    EXPECT_EQ(list.find("window")->name(), "window");
    EXPECT_EQ(list.find("menu"), nullptr);
}

TEST(ShellBuilderTest, DefaultSetUpSucceedsAndTheLoopStaysOnTheMainThread) {
    ShellBuilder builder("key", "script");
    NoApp app;
    EXPECT_TRUE(builder.setup(app).has_value());
    EXPECT_FALSE(builder.any_thread);
}

} // namespace
} // namespace brisquel::shell
