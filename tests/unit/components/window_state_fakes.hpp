/*
 * Provides test doubles for the window-state code. ScriptedWindow implements shell::WindowOps:
 * each request or query appends its name and any argument text to a mutex-guarded log, then calls
 * on_request, then fails if its name is in failing. Queries answer from the public fields. emit
 * calls the listeners added through add_event_listener from a copy of the list, so the lock is not
 * held while they run. WindowListApp extends FakeApp with a list of these windows, which window()
 * searches by exact label.
 */
#pragma once
// A window whose queries answer from settable live state and whose requests are logged with their
// arguments, and an application handle that lists such windows.

#include "fake_app.hpp"

#include "shell/api.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace brisquel::components::testing {

class ScriptedWindow : public shell::WindowOps {
  public:
    explicit ScriptedWindow(std::string label = "main") : m_label(std::move(label)) {}

    // What the queries answer.
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = false;
    bool visible = false;
    // The defaults describe a 1280x820 window at 320,130 with one 1920x1080 monitor at the origin;
    // a monitor is given as its position, then its size.
    shell::PhysicalSize size{1280, 820};
    shell::PhysicalPosition position{320, 130};
    std::vector<shell::Monitor> monitors{{{0, 0}, {1920, 1080}}};

    // Requests and queries named here fail (after being logged).
    std::set<std::string> failing;
    // Called after each logged entry, e.g. to deliver an event while a restore runs.
    std::function<void(const std::string& entry)> on_request;

    // Returns a copy taken under the lock, so a caller can compare it while other threads keep
    // logging.
    std::vector<std::string> log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void clear_log() {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }
    // Delivers an event to every registered listener, as the shell does on the main thread.
    void emit(const shell::WindowEvent& event) {
        // listeners() copies the list under the lock and this loop runs without it. A listener may
        // therefore call back into this window, which locks the same non-recursive mutex, without
        // deadlocking.
        for (const auto& listener : listeners())
            listener(event);
    }
    std::size_t listener_count() const { return listeners().size(); }
    // The shell drops a window's listeners when the window closes; listeners hold their window.
    void forget_listeners() {
        std::lock_guard lock(m_mutex);
        m_listeners.clear();
    }

    const std::string& label() const override { return m_label; }
    Result<> unminimize() override { return log_entry("unminimize"); }
    Result<> minimize() override { return log_entry("minimize"); }
    Result<> maximize() override { return log_entry("maximize"); }
    Result<> unmaximize() override { return log_entry("unmaximize"); }
    Result<> show() override { return log_entry("show"); }
    Result<> hide() override { return log_entry("hide"); }
    Result<> set_focus() override { return log_entry("set_focus"); }
    // Arguments are logged with a leading space, giving entries such as "set_decorations false".
    Result<> set_decorations(bool on) override { return log_entry("set_decorations", on ? " true" : " false"); }
    // Only the physical alternative is handled; std::get throws bad_variant_access for any other
    // Size. The entry reads as width x height, e.g. "set_size 1280x820".
    Result<> set_size(shell::Size requested) override {
        const auto& physical = std::get<shell::PhysicalSize>(requested);
        return log_entry("set_size", " " + std::to_string(physical.width) + "x" + std::to_string(physical.height));
    }
    // Logged as x,y, e.g. "set_position 320,130"; only the physical alternative is accepted.
    Result<> set_position(shell::Position requested) override {
        const auto& physical = std::get<shell::PhysicalPosition>(requested);
        return log_entry("set_position", " " + std::to_string(physical.x) + "," + std::to_string(physical.y));
    }
    Result<> set_fullscreen(bool on) override { return log_entry("set_fullscreen", on ? " true" : " false"); }
    Result<> start_dragging() override { return log_entry("start_dragging"); }
    Result<> close() override { return log_entry("close"); }
    // The request is logged first and the listener is stored after that.
    Result<> add_event_listener(shell::WindowListener listener) override {
        BRISQUEL_TRY_VOID(log_entry("add_event_listener"));
        std::lock_guard lock(m_mutex);
        m_listeners.push_back(std::move(listener));
        return {};
    }

    Result<bool> is_maximized() override { return answer("is_maximized", maximized); }
    Result<bool> is_minimized() override { return answer("is_minimized", minimized); }
    Result<bool> is_fullscreen() override { return answer("is_fullscreen", fullscreen); }
    Result<bool> is_decorated() override { return answer("is_decorated", decorated); }
    Result<bool> is_visible() override { return answer("is_visible", visible); }
    Result<shell::PhysicalSize> inner_size() override { return answer("inner_size", size); }
    Result<shell::PhysicalPosition> outer_position() override { return answer("outer_position", position); }
    Result<std::vector<shell::Monitor>> available_monitors() override {
        return answer("available_monitors", monitors);
    }

  private:
    std::vector<shell::WindowListener> listeners() const {
        std::lock_guard lock(m_mutex);
        return m_listeners;
    }
    // The entry is appended under the lock, but on_request runs after the lock is released, so it
    // may emit events or read the log. A call whose name is in failing still leaves its entry.
    // Matching ignores the argument text, so failing "set_size" fails every size.
    Result<> log_entry(const std::string& name, const std::string& arguments = {}) {
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back(name + arguments);
        }
        if (on_request)
            on_request(name + arguments);
        if (failing.contains(name))
            return fail(ErrorKind::Runtime, "failed to send message to the webview");
        return {};
    }
    // Queries go through log_entry, so they are logged, seen by on_request and can fail like
    // requests. The value returned is the field as it stands at the call.
    template <typename T> Result<T> answer(const std::string& name, const T& value) {
        BRISQUEL_TRY_VOID(log_entry(name));
        return value;
    }

    std::string m_label;
    // Mutable so that const readers such as log() can lock it. It guards the log and the listener
    // list but not the public state fields.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<shell::WindowListener> m_listeners;
};

// The shared application fake, with a list of open windows.
class WindowListApp : public FakeApp {
  public:
    std::vector<std::shared_ptr<ScriptedWindow>> open_windows;

    // Returns the first open window whose label equals the given one exactly, or null when none
    // does.
    std::shared_ptr<shell::WindowOps> window(std::string_view label) override {
        for (const auto& window : open_windows)
            if (window->label() == label)
                return window;
        return nullptr;
    }
    // Converts each ScriptedWindow pointer to the WindowOps base.
    std::vector<std::shared_ptr<shell::WindowOps>> windows() override {
        return {open_windows.begin(), open_windows.end()};
    }
};

} // namespace brisquel::components::testing
