#pragma once
// A request for one window, posted to the GUI event loop. The requester resolves the window from
// its label before posting; the loop only knows the shell's window identifier.

#include "shell/api.hpp"
#include "shell/reply_channel.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace brisquel::shell {

using WindowId = std::uint64_t;

namespace request {
struct Unminimize {};
struct Minimize {};
struct Maximize {};
struct Unmaximize {};
struct Show {};
struct Hide {};
struct SetFocus {};
struct SetDecorations {
    bool decorated = true;
};
struct SetSize {
    Size size;
};
struct SetPosition {
    Position position;
};
struct SetFullscreen {
    bool fullscreen = false;
};
struct StartDragging {};
struct AddEventListener {
    WindowListener listener;
};
struct Close {};
struct EvaluateScript {
    std::string script;
};

struct IsMaximized {
    ReplySender<bool> reply;
};
struct IsMinimized {
    ReplySender<bool> reply;
};
struct IsFullscreen {
    ReplySender<bool> reply;
};
struct IsDecorated {
    ReplySender<bool> reply;
};
struct IsVisible {
    ReplySender<bool> reply;
};
struct InnerSize {
    ReplySender<PhysicalSize> reply;
};
struct OuterPosition {
    ReplySender<PhysicalPosition> reply;
};
struct AvailableMonitors {
    ReplySender<std::vector<Monitor>> reply;
};
} // namespace request

using RequestKind =
    std::variant<request::Unminimize, request::Minimize, request::Maximize, request::Unmaximize, request::Show,
                 request::Hide, request::SetFocus, request::SetDecorations, request::SetSize, request::SetPosition,
                 request::SetFullscreen, request::StartDragging, request::AddEventListener, request::Close,
                 request::EvaluateScript, request::IsMaximized, request::IsMinimized, request::IsFullscreen,
                 request::IsDecorated, request::IsVisible, request::InnerSize, request::OuterPosition,
                 request::AvailableMonitors>;

struct WindowRequest {
    WindowId target = 0;
    RequestKind kind;
};

// Work for the main thread that is not about one window (window events to deliver, the web view's
// deferred steps).
using LoopTask = std::function<void()>;

using LoopMessage = std::variant<WindowRequest, LoopTask>;

// Close and add-event-listener always travel through the queue, also from the main thread.
[[nodiscard]] inline bool always_queued(const RequestKind& kind) {
    return std::holds_alternative<request::Close>(kind) || std::holds_alternative<request::AddEventListener>(kind);
}

} // namespace brisquel::shell
