/*
 * Checks that on_second_instance looks up the webview named "main" exactly once. When that window
 * exists, it posts an unminimise request and then a focus request, whatever errors those requests
 * report. When there is no such window, it posts nothing.
 */
#include "main/second_instance.hpp"

#include "fake_app.hpp"

#include <gtest/gtest.h>

namespace brisquel {
namespace {

using components::testing::FakeApp;
using components::testing::FakeWindow;

TEST(OnSecondInstance, UnminimisesThenFocusesWindowMain) {
    struct Case {
        const char* what;
        std::vector<std::string> failing;
    };
    const Case cases[] = {
        {"both requests queued", {}},
        // An error of the first request does not keep the second from being posted.
        {"unminimise fails", {"unminimize"}},
        {"both fail", {"unminimize", "set_focus"}},
    };
    for (const auto& c : cases) {
        FakeApp app;
        auto window = std::make_shared<FakeWindow>("main");
        // The requests listed in failing are set to fail, yet every case expects the same two
        // requests in the same order.
        window->failing = c.failing;
        app.windows_by_webview["main"] = window;
        on_second_instance(app, {"/usr/bin/Brisquel", "--ignored"}, "/home/u");
        EXPECT_EQ(app.webview_lookups(), std::vector<std::string>{"main"}) << c.what;
        EXPECT_EQ(window->requests(), (std::vector<std::string>{"unminimize", "set_focus"})) << c.what;
    }
}

TEST(OnSecondInstance, DoesNothingWithoutWindowMain) {
    FakeApp app;
    auto other = std::make_shared<FakeWindow>("other");
    app.windows_by_webview["other"] = other;
    // Only a window under another webview name exists, so the lookup still asks for "main" and
    // that other window receives no requests.
    on_second_instance(app, {}, "");
    EXPECT_EQ(app.webview_lookups(), std::vector<std::string>{"main"});
    EXPECT_TRUE(other->requests().empty());
}

} // namespace
} // namespace brisquel
