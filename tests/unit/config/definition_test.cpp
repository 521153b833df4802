#include "config/app_context.hpp"
#include "config/window_location.hpp"

#include <gtest/gtest.h>

namespace brisquel::config {
namespace {

TEST(WindowDefinitionTest, DefaultsOfAnEmptyDefinition) {
    const WindowDefinition d;
    EXPECT_EQ(d.label, "main");
    EXPECT_EQ(d.url, WindowUrl(AppPath{"index.html"}));
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 600);
    EXPECT_EQ(d.title, default_window_title);
    EXPECT_EQ(d.titleBarStyle, TitleBarStyle::Visible);
    EXPECT_EQ(d.scrollBarStyle, ScrollBarStyle::Default);

    const std::pair<const char*, bool> switches[] = {
        {"create", d.create},
        {"dragDropEnabled", d.dragDropEnabled},
        {"resizable", d.resizable},
        {"maximizable", d.maximizable},
        {"minimizable", d.minimizable},
        {"closable", d.closable},
        {"focus", d.focus},
        {"focusable", d.focusable},
        {"visible", d.visible},
        {"decorations", d.decorations},
        {"shadow", d.shadow},
        {"allowLinkPreview", d.allowLinkPreview},
        {"generalAutofillEnabled", d.generalAutofillEnabled},
        {"center", !d.center},
        {"fullscreen", !d.fullscreen},
        {"transparent", !d.transparent},
        {"maximized", !d.maximized},
        {"alwaysOnBottom", !d.alwaysOnBottom},
        {"alwaysOnTop", !d.alwaysOnTop},
        {"visibleOnAllWorkspaces", !d.visibleOnAllWorkspaces},
        {"contentProtected", !d.contentProtected},
        {"skipTaskbar", !d.skipTaskbar},
        {"hiddenTitle", !d.hiddenTitle},
        {"acceptFirstMouse", !d.acceptFirstMouse},
        {"incognito", !d.incognito},
        {"zoomHotkeysEnabled", !d.zoomHotkeysEnabled},
        {"browserExtensionsEnabled", !d.browserExtensionsEnabled},
        {"useHttpsScheme", !d.useHttpsScheme},
        {"javascriptDisabled", !d.javascriptDisabled},
        {"disableInputAccessoryView", !d.disableInputAccessoryView},
    };
    for (const auto& [name, at_default] : switches)
        EXPECT_TRUE(at_default) << name;

    const std::pair<const char*, bool> absent[] = {
        {"userAgent", !d.userAgent},
        {"x", !d.x},
        {"y", !d.y},
        {"minWidth", !d.minWidth},
        {"minHeight", !d.minHeight},
        {"maxWidth", !d.maxWidth},
        {"maxHeight", !d.maxHeight},
        {"preventOverflow", !d.preventOverflow},
        {"windowClassname", !d.windowClassname},
        {"theme", !d.theme},
        {"trafficLightPosition", !d.trafficLightPosition},
        {"tabbingIdentifier", !d.tabbingIdentifier},
        {"additionalBrowserArgs", !d.additionalBrowserArgs},
        {"windowEffects", !d.windowEffects},
        {"parent", !d.parent},
        {"proxyUrl", !d.proxyUrl},
        {"devtools", !d.devtools},
        {"backgroundColor", !d.backgroundColor},
        {"backgroundThrottling", !d.backgroundThrottling},
        {"dataDirectory", !d.dataDirectory},
        {"dataStoreIdentifier", !d.dataStoreIdentifier},
        {"activityName", !d.activityName},
        {"createdByActivityName", !d.createdByActivityName},
        {"requestedBySceneIdentifier", !d.requestedBySceneIdentifier},
    };
    for (const auto& [name, is_absent] : absent)
        EXPECT_TRUE(is_absent) << name;
}

TEST(WindowDefinitionTest, MainHoldsItsNineValues) {
    const WindowDefinition main = main_window_definition();
    EXPECT_EQ(main.title, "Brisquel");
    EXPECT_EQ(main.userAgent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36 VarnoluxApp/tindral VarnoluxDesktop/1.0");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 820);
    EXPECT_EQ(main.minWidth, 900);
    EXPECT_EQ(main.minHeight, 600);
    EXPECT_TRUE(main.center);
    EXPECT_FALSE(main.decorations);
    EXPECT_EQ(main.backgroundColor, (Rgba{0x00, 0x72, 0xCE, 0xFF}));
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, WindowUrl(AppPath{"index.html"}));
}

// Putting the nine fields back to their defaults must leave a definition equal to the default one:
// window "main" differs in those fields and in no other.
TEST(WindowDefinitionTest, MainDiffersFromDefaultsInExactlyNineFields) {
    const WindowDefinition defaults;
    WindowDefinition main = main_window_definition();
    EXPECT_NE(main, defaults);

    auto restore = [&](auto member) {
        EXPECT_NE(main.*member, defaults.*member);
        main.*member = defaults.*member;
    };
    restore(&WindowDefinition::title);
    restore(&WindowDefinition::userAgent);
    restore(&WindowDefinition::width);
    restore(&WindowDefinition::height);
    restore(&WindowDefinition::minWidth);
    restore(&WindowDefinition::minHeight);
    restore(&WindowDefinition::center);
    restore(&WindowDefinition::decorations);
    restore(&WindowDefinition::backgroundColor);
    EXPECT_EQ(main, defaults);
}

TEST(WindowDefinitionTest, InvariantsOfMain) {
    const WindowDefinition main = main_window_definition();
    EXPECT_GE(main.width, *main.minWidth);
    EXPECT_GE(main.height, *main.minHeight);
    EXPECT_FALSE(main.maxWidth || main.maxHeight);
    EXPECT_EQ(main.backgroundColor->alpha, 0xFF);
    EXPECT_FALSE(main.transparent);
    EXPECT_TRUE(main.shadow);
}

TEST(WindowLocationTest, ApplicationPathsAndAbsoluteAddresses) {
    const Url frontend = *Url::parse("https://www.varnolux.com/?app=tindral");
    struct Case {
        WindowUrl url;
        const char* expected;
    };
    const Case cases[] = {
        {AppPath{"index.html"}, "https://www.varnolux.com/?app=tindral"},
        {AppPath{"settings.html"}, "https://www.varnolux.com/settings.html"},
        {AppPath{"/a/b?c=d"}, "https://www.varnolux.com/a/b?c=d"},
        {*Url::parse("https://other.example/x"), "https://other.example/x"},
    };
    for (const Case& c : cases) {
        const auto location = window_location(c.url, frontend);
        ASSERT_TRUE(location.has_value()) << c.expected;
        EXPECT_EQ(location->to_string(), c.expected);
    }
    // Window "main" opens the frontend location itself, not with "index.html" added to its path.
    EXPECT_EQ(*window_location(main_window_definition().url, frontend), frontend);
}

} // namespace
} // namespace brisquel::config
