#pragma once
// The contract between the shell and everything that plugs into it: window requests and queries
// (WindowOps), window events, run events, components and page commands. Plain C++: nothing here
// includes GTK, so components and their tests stay free of the windowing layer.

#include "common/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brisquel::config {
struct AppContext;
}

namespace brisquel::shell {

// Geometry crosses the system in physical pixels (logical GTK pixels times the scale factor).
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};
using Size = std::variant<PhysicalSize, LogicalSize>;
using Position = std::variant<PhysicalPosition, LogicalPosition>;

// A monitor's whole geometry (not its work area) in physical pixels.
struct Monitor {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const Monitor&) const = default;
};

// An event of one window, delivered to its listeners on the main thread.
struct WindowEvent {
    enum class Kind { Moved, Resized, CloseRequested, Destroyed, Focused, ScaleFactorChanged, ThemeChanged, DragDrop };
    Kind kind = Kind::Moved;
    PhysicalPosition position{}; // Moved; DragDrop: pointer position
    PhysicalSize size{};         // Resized
    bool focused = false;        // Focused
    double scale_factor = 1;     // ScaleFactorChanged
    // CloseRequested: calling it vetoes the close. Empty for other kinds.
    std::function<void()> prevent_close;
    // DragDrop: which phase and the dropped paths.
    enum class DragPhase { Enter, Over, Drop, Leave };
    DragPhase drag_phase = DragPhase::Enter;
    std::vector<std::string> paths;
};
using WindowListener = std::function<void(const WindowEvent&)>;

// Requests and queries of one window. The real implementation posts WindowRequests to the GUI
// event loop; tests use fakes. Actions succeed once posted (or handled inline on the main thread);
// they never report "no effect". Failures carry the runtime texts
// "failed to send message to the webview" / "failed to receive message from webview".
class WindowOps {
  public:
    virtual ~WindowOps() = default;

    virtual const std::string& label() const = 0;

    virtual Result<> unminimize() = 0;
    virtual Result<> minimize() = 0;
    virtual Result<> maximize() = 0;
    virtual Result<> unmaximize() = 0;
    virtual Result<> show() = 0;
    virtual Result<> hide() = 0;
    virtual Result<> set_focus() = 0;
    virtual Result<> set_decorations(bool decorated) = 0;
    virtual Result<> set_size(Size size) = 0;
    virtual Result<> set_position(Position position) = 0;
    virtual Result<> set_fullscreen(bool fullscreen) = 0;
    virtual Result<> start_dragging() = 0;
    virtual Result<> close() = 0;
    virtual Result<> add_event_listener(WindowListener listener) = 0;

    virtual Result<bool> is_maximized() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<bool> is_decorated() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<std::vector<Monitor>> available_monitors() = 0;
};

// A notification of the GUI event loop, passed to every component's run-event hook in list order,
// then to the application's run-event callback.
struct RunEvent {
    enum class Kind { Ready, ExitRequested, Exit, WindowEvent, WebviewEvent };
    Kind kind = Kind::Ready;
    std::optional<int> exit_code;        // ExitRequested
    std::function<void()> prevent_exit;  // ExitRequested: calling it keeps the loop running
    std::string label;                   // WindowEvent / WebviewEvent
    std::optional<WindowEvent> window_event;
};

// What the shell offers to components (a cheap, shareable handle; usable from any thread unless
// a member says otherwise).
class AppHandle {
  public:
    virtual ~AppHandle() = default;
    virtual const config::AppContext& context() const = 0;
    // The open window with this label, or null.
    virtual std::shared_ptr<WindowOps> window(std::string_view label) = 0;
    // The window holding the web view with this label, when every web view of that window carries
    // the window's own label; otherwise null.
    virtual std::shared_ptr<WindowOps> window_of_webview(std::string_view webview_label) = 0;
    // The open windows, in creation order.
    virtual std::vector<std::shared_ptr<WindowOps>> windows() = 0;
    // Drops the resource tables of the application, its windows and web views.
    virtual void clear_resources() = 0;
};

// ---- page commands ---------------------------------------------------------------------------

struct RawBytes {
    std::vector<std::uint8_t> bytes;
    bool operator==(const RawBytes&) const = default;
};
// A request body: parsed JSON, or raw bytes.
using InvokeBody = std::variant<nlohmann::json, RawBytes>;

// The outcome of one page call: ok with JSON text or raw bytes, or error with a JSON value
// (as JSON text).
struct PageAnswer {
    bool ok = true;
    std::variant<std::string, RawBytes> body; // JSON text, or bytes (ok only)

    static PageAnswer ok_json(std::string json_text) { return {true, std::move(json_text)}; }
    static PageAnswer ok_bytes(std::vector<std::uint8_t> bytes) { return {true, RawBytes{std::move(bytes)}}; }
    static PageAnswer error_json(std::string json_text) { return {false, std::move(json_text)}; }
    // An error whose value is the JSON string holding `message`.
    static PageAnswer error_message(const std::string& message) {
        return {false, nlohmann::json(message).dump()};
    }
};
// Called at most once, from any thread.
using Responder = std::function<void(PageAnswer)>;

// One page call as handed to the component that owns its command.
struct Invoke {
    std::string command; // the command name within the component ("minimize")
    InvokeBody body;
    std::map<std::string, std::string> headers;
    std::shared_ptr<WindowOps> window; // the window of the calling web view
    std::string webview_label;
    Responder respond;
};

// A named unit of behaviour added to the shell. The set-up step runs at most once: the shell takes
// it out of the component when it runs it.
struct ComponentHooks {
    std::function<Result<>(std::shared_ptr<AppHandle> app, const nlohmann::json& config)> setup;
    std::function<void(const std::shared_ptr<WindowOps>& window)> window_ready;
    std::function<void(AppHandle& app, const RunEvent& event)> run_event;
    // Returns false when the component does not know the command (the call is then answered
    // "Command <name> not found"); true when it took the call and will respond.
    std::function<bool(Invoke& invoke)> command;
    // The component's own page script, injected wrapped in a function scope (may be empty).
    std::string_view page_script;
};

class ComponentList;

class ShellComponent {
  public:
    // Fails for the reserved names "core" and "__brisquel".
    [[nodiscard]] static Result<ShellComponent> create(std::string name, ComponentHooks hooks);

    const std::string& name() const { return m_name; }
    ComponentHooks& hooks() { return m_hooks; }
    const ComponentHooks& hooks() const { return m_hooks; }
    // Takes the set-up step out (empty when it has run already).
    decltype(ComponentHooks::setup) take_setup() { return std::exchange(m_hooks.setup, {}); }

  private:
    // The shell's own components may carry reserved names; only the component list makes them.
    friend class ComponentList;
    ShellComponent(std::string name, ComponentHooks hooks) : m_name(std::move(name)), m_hooks(std::move(hooks)) {}
    std::string m_name;
    ComponentHooks m_hooks;
};

} // namespace brisquel::shell
