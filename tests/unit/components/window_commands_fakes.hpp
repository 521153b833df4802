/*
 * Test doubles for window commands. Each FakeWindow operation appends its name to a mutex-guarded
 * request list, and queries first post their name, then return a fixed answer (is_maximized
 * reports the maximized field). Two flags inject failures: posting_fails rejects a request before
 * it is recorded, and query_dropped fails a query after its request has been recorded. FakeApp
 * resolves window labels by exact match over open_windows, and treats a webview label as the label
 * of the window with the same name.
 */
#pragma once
// A window that records the requests posted to it, and an application handle over such windows.

#include "shell/api.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace brisquel::testing {

class FakeWindow : public shell::WindowOps {
  public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}

    // Set before the window is used.
    bool maximized = false;
    // The request is rejected before it is recorded, so requests() stays empty.
    bool posting_fails = false; // every request: "failed to send message to the webview"
    // The query still appears in requests(); only its answer is lost.
    bool query_dropped = false; // queries: "failed to receive message from webview"

    // Returns a copy under the lock, so callers on other threads get a consistent snapshot.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    const std::string& label() const override { return m_label; }
    Result<> unminimize() override { return post("unminimize"); }
    Result<> minimize() override { return post("minimize"); }
    Result<> maximize() override { return post("maximize"); }
    Result<> unmaximize() override { return post("unmaximize"); }
    Result<> show() override { return post("show"); }
    Result<> hide() override { return post("hide"); }
    Result<> set_focus() override { return post("set_focus"); }
    Result<> set_decorations(bool) override { return post("set_decorations"); }
    Result<> set_size(shell::Size) override { return post("set_size"); }
    Result<> set_position(shell::Position) override { return post("set_position"); }
    Result<> set_fullscreen(bool) override { return post("set_fullscreen"); }
    Result<> start_dragging() override { return post("start_dragging"); }
    Result<> close() override { return post("close"); }
    Result<> add_event_listener(shell::WindowListener) override { return post("add_event_listener"); }
    Result<bool> is_maximized() override { return query("is_maximized", maximized); }
    Result<bool> is_minimized() override { return query("is_minimized", false); }
    Result<bool> is_fullscreen() override { return query("is_fullscreen", false); }
    Result<bool> is_decorated() override { return query("is_decorated", false); }
    Result<bool> is_visible() override { return query("is_visible", true); }
    Result<shell::PhysicalSize> inner_size() override { return query("inner_size", shell::PhysicalSize{}); }
    Result<shell::PhysicalPosition> outer_position() override {
        return query("outer_position", shell::PhysicalPosition{});
    }
    Result<std::vector<shell::Monitor>> available_monitors() override {
        return query("available_monitors", std::vector<shell::Monitor>{});
    }

  private:
    Result<> post(std::string name) {
        // The flags are read without the lock, so they must be set before any other thread uses
        // the window.
        if (posting_fails)
            return fail(ErrorKind::Runtime, "failed to send message to the webview");
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(name));
        return {};
    }
    template <typename T> Result<T> query(std::string name, T answer) {
        // A posting failure ends the query with that error before query_dropped is looked at.
        BRISQUEL_TRY_VOID(post(std::move(name)));
        if (query_dropped)
            return fail(ErrorKind::Runtime, "failed to receive message from webview");
        return answer;
    }

    std::string m_label;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class FakeApp : public shell::AppHandle {
  public:
    std::vector<std::shared_ptr<FakeWindow>> open_windows;

    // Any use of context() through this fake ends the process.
    const config::AppContext& context() const override { std::abort(); }
    std::shared_ptr<shell::WindowOps> window(std::string_view label) override {
        // The first window whose label matches exactly is returned; no match gives nullptr.
        for (const auto& w : open_windows)
            if (w->label() == label)
                return w;
        return nullptr;
    }
    std::shared_ptr<shell::WindowOps> window_of_webview(std::string_view label) override { return window(label); }
    std::vector<std::shared_ptr<shell::WindowOps>> windows() override {
        // Converts to base-class pointers, keeping the order of open_windows.
        return {open_windows.begin(), open_windows.end()};
    }
    void clear_resources() override {}
};

} // namespace brisquel::testing
