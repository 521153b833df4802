#pragma once
// The compiled-in description of one top-level window and its web view.
//
// Field names are the definition's keys as they stand (`userAgent`, `minWidth`, ...), in their
// declared order; every default below is the value of a definition that sets nothing.
// Sizes and positions are logical pixels.

#include "config/url.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brisquel::config {

// A path relative to the frontend location. "index.html" stands for that location itself.
struct AppPath {
    std::string path;
    bool operator==(const AppPath&) const = default;
};
// What a web view opens: an application path or an absolute address.
using WindowUrl = std::variant<AppPath, Url>;

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Rgba&) const = default;
};

struct PreventOverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PreventOverflowMargin&) const = default;
};
// A plain switch, or keep a margin to the monitor's edges.
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class EffectState { FollowsWindowActiveState, Active, Inactive };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<EffectState> state;
    std::optional<double> radius;
    std::optional<Rgba> color;
    bool operator==(const WindowEffects&) const = default;
};

// The title of a definition that sets none.
inline constexpr std::string_view default_window_title = "Brisquel Window";

struct WindowDefinition {
    std::string label = "main";
    bool create = true;
    WindowUrl url = AppPath{"index.html"};
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    std::optional<PreventOverflow> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title{default_window_title};
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    std::optional<Theme> theme;
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    std::optional<LogicalPosition> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<WindowEffects> windowEffects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<Url> proxyUrl;
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    std::optional<bool> devtools;
    std::optional<Rgba> backgroundColor;
    std::optional<BackgroundThrottling> backgroundThrottling;
    bool javascriptDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::string> dataDirectory;
    std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
    std::optional<std::string> activityName;
    std::optional<std::string> createdByActivityName;
    std::optional<std::string> requestedBySceneIdentifier;
    bool generalAutofillEnabled = true;

    bool operator==(const WindowDefinition&) const = default;
};

} // namespace brisquel::config
