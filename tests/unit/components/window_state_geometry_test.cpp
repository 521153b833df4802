// Applying a saved record to a window, recording the live window, and the tracking of moves,
// resizes and close requests, against a window that logs its requests.

#include "components/window_state_geometry.hpp"

#include "window_state_fakes.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace brisquel::components {
namespace {

using testing::ScriptedWindow;
using Strings = std::vector<std::string>;

// The previous position, 300,100, differs from 320,130, so each test can tell which one a restore
// requests.
constexpr SavedWindowState saved{1280, 820, 320, 130, 300, 100, false, true, false, false};

// Built as position first, then size, the order shell::Monitor takes.
shell::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    return {{x, y}, {width, height}};
}

// A rectangle touches a monitor when one of its four corners lies on it, and the monitor's right
// and bottom edges count as outside. rect(-500,-400,510,410) has only its bottom-right corner on a
// 1920x1080 monitor at the origin. A rectangle covering the whole monitor has no corner on it and
// does not touch. The range-end case expects false with no 32-bit overflow in the corner sums.
TEST(WindowStateMonitorTest, AnyCornerOnTheMonitorCounts) {
    struct Case {
        const char* name;
        SavedWindowState rect;
        shell::Monitor monitor;
        bool touches;
    };
    auto rect = [](std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
        SavedWindowState r;
        r.x = x;
        r.y = y;
        r.width = w;
        r.height = h;
        return r;
    };
    const Case cases[] = {
        {"inside", rect(10, 10, 100, 100), monitor(0, 0, 1920, 1080), true},
        {"only the bottom-right corner", rect(-500, -400, 510, 410), monitor(0, 0, 1920, 1080), true},
        {"only the top-right corner", rect(-100, 1000, 150, 500), monitor(0, 0, 1920, 1080), true},
        {"only the bottom-left corner", rect(1900, -300, 500, 310), monitor(0, 0, 1920, 1080), true},
        {"right edge of the monitor is outside", rect(1920, 0, 10, 10), monitor(0, 0, 1920, 1080), false},
        {"bottom edge of the monitor is outside", rect(0, 1080, 10, 10), monitor(0, 0, 1920, 1080), false},
        {"corners outside although the rectangle covers the monitor", rect(-10, -10, 2000, 2000),
         monitor(0, 0, 1920, 1080), false},
        {"monitor left of the origin", rect(-1500, 200, 100, 100), monitor(-1920, 0, 1920, 1080), true},
        {"far away", rect(5000, 5000, 100, 100), monitor(0, 0, 1920, 1080), false},
        {"no overflow at the ends of the ranges", rect(INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX),
         monitor(INT32_MIN, INT32_MIN, UINT32_MAX, UINT32_MAX), false},
        {"empty monitor", rect(0, 0, 10, 10), monitor(0, 0, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectangle_touches_monitor(c.rect, c.monitor), c.touches) << c.name;
}

// The core and the window are plain members here, because restore_geometry takes them by
// reference.
class WindowStateRestore : public ::testing::Test {
  protected:
    void store(const SavedWindowState& record) { core.cache.entries.insert_or_assign("main", record); }
    std::optional<SavedWindowState> entry() {
        auto it = core.cache.entries.find("main");
        return it == core.cache.entries.end() ? std::nullopt : std::optional(it->second);
    }

    WindowStateCore core;
    ScriptedWindow window;
};

// The order is decorations, the monitor query, position, size and fullscreen, then show and focus
// because visible is set. No maximize is sent, since the record is not maximised.
TEST_F(WindowStateRestore, AppliesASavedRecordInOrder) {
    store(saved);
    ASSERT_TRUE(restore_geometry(core, window, {}));
    EXPECT_EQ(window.log(), (Strings{"set_decorations false", "available_monitors", "set_position 320,130",
                                     "set_size 1280x820", "set_fullscreen false", "show", "set_focus"}));
    EXPECT_EQ(entry(), saved); // applying leaves the entry alone
}

// A maximised record is positioned at prev_x,prev_y, sized, and then maximised before fullscreen
// is applied.
TEST_F(WindowStateRestore, MaximisedRecordIsPlacedAtItsPreviousPosition) {
    SavedWindowState record = saved;
    record.maximized = true;
    record.decorated = true;
    record.fullscreen = true;
    store(record);
    ASSERT_TRUE(restore_geometry(core, window, {}));
    EXPECT_EQ(window.log(), (Strings{"set_decorations true", "available_monitors", "set_position 300,100",
                                     "set_size 1280x820", "maximize", "set_fullscreen true", "show", "set_focus"}));
}

TEST_F(WindowStateRestore, PositionIsSetOncePerMonitorHoldingACorner) {
    store(saved);
    struct Case {
        const char* name;
        std::vector<shell::Monitor> monitors;
        int position_requests;
    };
    // saved's corners lie at x 320 and 1600, y 130 and 950. A 1000x1000 monitor at 0,0 holds the
    // two left corners and gets one request; adding a monitor from x 1000 that holds the right
    // corners makes two. Monitors at x 2000 or y 2000 hold no corner, so no position request is
    // made.
    const Case cases[] = {
        {"outside every monitor", {monitor(2000, 0, 1920, 1080), monitor(0, 2000, 800, 600)}, 0},
        {"no monitor", {}, 0},
        {"one of two monitors", {monitor(-1920, 0, 1920, 1080), monitor(0, 0, 1000, 1000)}, 1},
        {"corners on two monitors", {monitor(0, 0, 1000, 1080), monitor(1000, 0, 1920, 1080)}, 2},
    };
    for (const auto& c : cases) {
        window.monitors = c.monitors;
        window.clear_log();
        ASSERT_TRUE(restore_geometry(core, window, {})) << c.name;
        const auto log = window.log();
        EXPECT_EQ(std::ranges::count(log, std::string("set_position 320,130")), c.position_requests) << c.name;
        // The rest of the record is applied either way.
        EXPECT_NE(std::ranges::find(log, std::string("set_size 1280x820")), log.end()) << c.name;
        // The restore still ends with the focus request.
        EXPECT_EQ(log.back(), "set_focus") << c.name;
    }
}

TEST_F(WindowStateRestore, OnlyTheAspectsOfTheFlagsAreApplied) {
    SavedWindowState hidden = saved;
    hidden.visible = false;
    hidden.maximized = true;
    struct Case {
        std::uint32_t flags;
        SavedWindowState record;
        Strings expected;
    };
    // Each flag bit gates its own aspect. position with visible sends the monitor query, the
    // position, show and focus. Fullscreen is applied even when false, while maximize is sent only
    // for a maximised record, and a hidden record gets neither show nor focus. An explicit 0
    // selects nothing, whereas the empty {} used in the other tests selects every aspect.
    const Case cases[] = {
        {GeometryFlags::size, saved, {"set_size 1280x820"}},
        {GeometryFlags::position | GeometryFlags::visible, saved,
         {"available_monitors", "set_position 320,130", "show", "set_focus"}},
        {GeometryFlags::maximized | GeometryFlags::fullscreen, saved, {"set_fullscreen false"}},
        {GeometryFlags::maximized | GeometryFlags::visible, hidden, {"maximize"}},
        {0, saved, {}},
    };
    for (const auto& c : cases) {
        store(c.record);
        window.clear_log();
        ASSERT_TRUE(restore_geometry(core, window, {c.flags}));
        EXPECT_EQ(window.log(), c.expected) << c.flags;
    }
}

// Requests after the failing set_size are not sent, its error text is returned, and the cache
// entry is left as it was.
TEST_F(WindowStateRestore, FirstFailingRequestEndsTheRestore) {
    store(saved);
    window.failing = {"set_size"};
    const auto restored = restore_geometry(core, window, {});
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message, "failed to send message to the webview");
    EXPECT_EQ(window.log(), (Strings{"set_decorations false", "available_monitors", "set_position 320,130",
                                     "set_size 1280x820"}));
    EXPECT_EQ(entry(), saved);
}

// With no entry, or one equal to a default SavedWindowState, the live window is read into the
// cache instead of being applied, and then shown and focused. The reads run size, position,
// maximised, visible, decorated, fullscreen, and prev_x, prev_y stay 0.
TEST_F(WindowStateRestore, WithoutASavedRecordTheLiveWindowIsRecorded) {
    window.size = {800, 600};
    window.position = {560, 240};
    window.maximized = true;
    window.decorated = false;
    window.visible = false;
    window.fullscreen = true;
    for (bool stored_default : {false, true}) {
        core.cache.entries.clear();
        if (stored_default)
            store(SavedWindowState{});
        window.clear_log();
        ASSERT_TRUE(restore_geometry(core, window, {}));
        EXPECT_EQ(window.log(), (Strings{"inner_size", "outer_position", "is_maximized", "is_visible", "is_decorated",
                                         "is_fullscreen", "show", "set_focus"}));
        EXPECT_EQ(entry(), (SavedWindowState{800, 600, 560, 240, 0, 0, true, false, false, true}));
    }
}

// With position and decorations only those two are queried and no show or focus follows; the other
// fields keep their default values.
TEST_F(WindowStateRestore, RecordingReadsOnlyTheFlagsAspects) {
    store(SavedWindowState{});
    ASSERT_TRUE(restore_geometry(core, window, {GeometryFlags::position | GeometryFlags::decorations}));
    EXPECT_EQ(window.log(), (Strings{"outer_position", "is_decorated"}));
    SavedWindowState expected;
    expected.x = 320;
    expected.y = 130;
    expected.decorated = false;
    EXPECT_EQ(entry(), expected);
}

// Recording stops at the failing is_visible and stores no entry, not even the fields already read.
TEST_F(WindowStateRestore, FailingQueryWhileRecordingStoresNothing) {
    window.failing = {"is_visible"};
    EXPECT_FALSE(restore_geometry(core, window, {}));
    EXPECT_EQ(entry(), std::nullopt);
    EXPECT_EQ(window.log().back(), "is_visible");
}

// With the size flag alone, set_size uses the record under key-main, which is found through the
// mapping.
TEST_F(WindowStateRestore, LabelMappingChoosesTheKey) {
    core.label_mapping = [](const std::string& label) { return "key-" + label; };
    core.cache.entries.insert_or_assign("key-main", saved);
    ASSERT_TRUE(restore_geometry(core, window, {GeometryFlags::size}));
    EXPECT_EQ(window.log(), (Strings{"set_size 1280x820"}));
}

// Refresh: the queries of each flag set, and which fields change.
TEST(WindowStateRefresh, QueriesInOrderAndStoresWhatTheFlagsSelect) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool maximized;
        bool minimized;
        Strings queries;
        SavedWindowState expected;
    };
    // Entry before the refresh, and the live window that differs from it in every field.
    const SavedWindowState before{100, 100, 10, 10, 1, 2, false, false, true, false};
    // Size and position are read only when the window is neither maximised nor minimised, so even
    // the size bit alone asks both questions first. prev_x and prev_y, 1 and 2, are never touched
    // by a refresh.
    const Case cases[] = {
        {"all, normal window", GeometryFlags::all, false, false,
         {"is_maximized", "is_minimized", "is_fullscreen", "is_decorated", "is_visible", "inner_size",
          "outer_position"},
         {1280, 820, 320, 130, 1, 2, false, true, false, true}},
        {"all, maximised window keeps size and position", GeometryFlags::all, true, false,
         {"is_maximized", "is_minimized", "is_fullscreen", "is_decorated", "is_visible"},
         {100, 100, 10, 10, 1, 2, true, true, false, true}},
        {"all, minimised window keeps size and position", GeometryFlags::all, false, true,
         {"is_maximized", "is_minimized", "is_fullscreen", "is_decorated", "is_visible"},
         {100, 100, 10, 10, 1, 2, false, true, false, true}},
        {"maximised bit alone", GeometryFlags::maximized, true, false, {"is_maximized"},
         {100, 100, 10, 10, 1, 2, true, false, true, false}},
        {"visible bit alone", GeometryFlags::visible, false, false, {"is_visible"},
         {100, 100, 10, 10, 1, 2, false, true, true, false}},
        {"size bit alone", GeometryFlags::size, false, false, {"is_maximized", "is_minimized", "inner_size"},
         {1280, 820, 10, 10, 1, 2, false, false, true, false}},
    };
    for (const auto& c : cases) {
        ScriptedWindow window;
        window.maximized = c.maximized;
        window.minimized = c.minimized;
        window.fullscreen = true;
        window.visible = true;
        window.decorated = false;
        SavedWindowState entry = before;
        ASSERT_TRUE(refresh_entry(window, entry, {c.flags})) << c.name;
        EXPECT_EQ(window.log(), c.queries) << c.name;
        EXPECT_EQ(entry, c.expected) << c.name;
    }
}

// A live width or height of 0 keeps both saved dimensions, 1280x820.
TEST(WindowStateRefresh, ZeroInnerSizeKeepsThePreviousSize) {
    for (shell::PhysicalSize live : {shell::PhysicalSize{0, 600}, shell::PhysicalSize{800, 0}}) {
        ScriptedWindow window;
        window.size = live;
        SavedWindowState entry = saved;
        ASSERT_TRUE(refresh_entry(window, entry, {}));
        EXPECT_EQ(entry.width, 1280u);
        EXPECT_EQ(entry.height, 820u);
    }
}

// A refresh is not all-or-nothing. Fullscreen is read before decorations, so its new value true
// stays in the entry when is_decorated fails.
TEST(WindowStateRefresh, FieldsReadBeforeAFailingQueryKeepTheirNewValues) {
    ScriptedWindow window;
    window.fullscreen = true;
    window.failing = {"is_decorated"};
    SavedWindowState entry = saved;
    EXPECT_FALSE(refresh_entry(window, entry, {}));
    SavedWindowState expected = saved;
    expected.fullscreen = true;
    EXPECT_EQ(entry, expected);
}

class WindowStateTracking : public ::testing::Test {
  protected:
    void SetUp() override {
        core->cache.entries.insert_or_assign("main", saved);
        // The listener is built for label "main" with the empty flags, so it covers every aspect;
        // tests call it directly or register it on the window.
        listener = make_geometry_listener(core, window, "main", {});
    }
    // at throws if the entry is missing.
    SavedWindowState entry() { return core->cache.entries.at("main"); }
    static shell::WindowEvent moved(std::int32_t x, std::int32_t y) {
        shell::WindowEvent event;
        event.kind = shell::WindowEvent::Kind::Moved;
        event.position = {x, y};
        return event;
    }
    static shell::WindowEvent resized(std::uint32_t width, std::uint32_t height) {
        shell::WindowEvent event;
        event.kind = shell::WindowEvent::Kind::Resized;
        event.size = {width, height};
        return event;
    }
    static shell::WindowEvent of_kind(shell::WindowEvent::Kind kind) {
        shell::WindowEvent event;
        event.kind = kind;
        return event;
    }

    std::shared_ptr<WindowStateCore> core = std::make_shared<WindowStateCore>();
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
    shell::WindowListener listener;
};

// Each move stores the position it replaces as prev: after 400,200 and then 0,0, the entry holds
// x,y 0,0 and prev 400,200.
TEST_F(WindowStateTracking, MovesKeepThePreviousPosition) {
    listener(moved(400, 200));
    listener(moved(0, 0)); // maximising moves the window too; prev keeps where it stood
    auto expected = saved;
    expected.prev_x = 400;
    expected.prev_y = 200;
    expected.x = 0;
    expected.y = 0;
    EXPECT_EQ(entry(), expected);
}

// A resize first checks that the window is neither maximised nor minimised, then stores the new
// size.
TEST_F(WindowStateTracking, ResizesOfANormalWindowAreRecorded) {
    listener(resized(640, 480));
    EXPECT_EQ(window->log(), (Strings{"is_maximized", "is_minimized"}));
    EXPECT_EQ(entry().width, 640u);
    EXPECT_EQ(entry().height, 480u);
}

// While the window is minimised neither moves nor resizes are stored; while it is maximised the
// resize is ignored too.
TEST_F(WindowStateTracking, MinimisedAndMaximisedWindowsAreNotFollowed) {
    window->minimized = true;
    listener(moved(400, 200));
    listener(resized(640, 480));
    window->minimized = false;
    window->maximized = true;
    listener(resized(1920, 1080));
    EXPECT_EQ(entry(), saved);
    // A failing query counts as "not minimised" / "not maximised".
    window->failing = {"is_minimized", "is_maximized"};
    listener(moved(5, 6));
    listener(resized(7, 8));
    // Both queries fail, so the move stores 5,6 with prev 320,130, and the resize stores 7x8.
    EXPECT_EQ(entry(), (SavedWindowState{7, 8, 5, 6, 320, 130, false, true, false, false}));
}

TEST_F(WindowStateTracking, EventsDuringARestoreAreIgnored) {
    // The restore's own requests make the window move and resize; those events must not be taken
    // for the user's. The guard is held by this thread and the events come on another one: a
    // thread may not try a lock it holds itself.
    {
        std::lock_guard held(core->guard.mutex);
        // join returns, so the listener dropped the events instead of waiting for the guard, and
        // it made no query.
        std::thread([this] {
            listener(moved(1, 2));
            listener(resized(3, 4));
        }).join();
    }
    EXPECT_EQ(entry(), saved);
    EXPECT_TRUE(window->log().empty());
}

// The restore applies 640x480 at 50,60 while events from another thread claim 9,9. The entry keeps
// the restored values, and once the restore ends a move to 70,80 is recorded again.
TEST_F(WindowStateTracking, EventsFromTheWindowWhileItIsRestoredAreIgnored) {
    core->cache.entries.insert_or_assign("main", SavedWindowState{640, 480, 50, 60, 50, 60, false, true, false, false});
    // Registered on the window so that emit reaches it.
    ASSERT_TRUE(window->add_event_listener(listener));
    // Another thread delivers events while the restore holds the guard; the listener must neither
    // wait for the restore nor record them.
    window->on_request = [this](const std::string& request) {
        if (request.starts_with("set_position"))
            std::thread([this] { window->emit(moved(9, 9)); }).join();
        if (request.starts_with("set_size"))
            std::thread([this] { window->emit(resized(9, 9)); }).join();
    };
    // on_request fires as each request is logged, while restore_geometry still holds the guard.
    ASSERT_TRUE(restore_geometry(*core, *window, {}));
    EXPECT_EQ(entry(), (SavedWindowState{640, 480, 50, 60, 50, 60, false, true, false, false}));
    window->on_request = nullptr;
    window->emit(moved(70, 80));
    EXPECT_EQ(entry().x, 70);
    // Drops the registered listener, which holds the window.
    window->forget_listeners();
}

// With only the maximised aspect, moves and resizes are dropped before any query.
TEST_F(WindowStateTracking, FlagsWithoutTheAspectIgnoreTheEvent) {
    listener = make_geometry_listener(core, window, "main", {GeometryFlags::maximized});
    listener(moved(1, 2));
    listener(resized(3, 4));
    EXPECT_EQ(entry(), saved);
    EXPECT_TRUE(window->log().empty());
}

// Destroyed, focus, scale, theme and drag-and-drop events change nothing. A close request reads
// the live window into the entry: size 1000x700, position 11,22 and visible false from the fake's
// default, with prev 300,100 untouched. The close is not prevented.
TEST_F(WindowStateTracking, CloseRequestRefreshesTheEntryAndOtherEventsDoNothing) {
    window->size = {1000, 700};
    window->position = {11, 22};
    for (auto kind : {shell::WindowEvent::Kind::Destroyed, shell::WindowEvent::Kind::Focused,
                      shell::WindowEvent::Kind::ScaleFactorChanged, shell::WindowEvent::Kind::ThemeChanged,
                      shell::WindowEvent::Kind::DragDrop})
        listener(of_kind(kind));
    EXPECT_EQ(entry(), saved);

    bool vetoed = false;
    auto close = of_kind(shell::WindowEvent::Kind::CloseRequested);
    close.prevent_close = [&vetoed] { vetoed = true; };
    listener(close);
    EXPECT_FALSE(vetoed);
    EXPECT_EQ(entry(), (SavedWindowState{1000, 700, 11, 22, 300, 100, false, false, false, false}));
}

// On close only the aspects in the flags are read: visible alone queries is_visible and stores the
// live false.
TEST_F(WindowStateTracking, CloseRequestRefreshesWhateverTheFlags) {
    listener = make_geometry_listener(core, window, "main", {GeometryFlags::visible});
    listener(of_kind(shell::WindowEvent::Kind::CloseRequested));
    EXPECT_EQ(window->log(), (Strings{"is_visible"}));
    EXPECT_FALSE(entry().visible);
}

} // namespace
} // namespace brisquel::components
