/*
 * Provides test doubles for the shell's AppHandle and WindowOps interfaces that remember which
 * calls they received. FakeWindow appends each request's name to a mutex-guarded list. It answers
 * with an error of kind Runtime when the name is listed in `failing`, and otherwise with false or
 * a default-constructed value. FakeApp holds an AppContext whose config identifier is set at
 * construction, resolves windows only through windows_by_webview, records every web-view lookup
 * and counts clear_resources calls. Tests fill the public maps and lists, hand the fakes to the
 * code under test, then read requests(), webview_lookups() and clear_resources_calls().
 */
#pragma once
// Fakes of the shell's application handle and of one window, recording the requests they get.

#include "config/app_context.hpp"
#include "shell/api.hpp"

#include <atomic>
#include <mutex>

namespace brisquel::components::testing {

class FakeWindow : public shell::WindowOps {
  public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}

    // Requests in the order they came; `failing` makes these requests fail (they are still recorded).
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Matched by exact request name, such as "maximize" or "inner_size". The fake reads it on
    // every request.
    std::vector<std::string> failing;

    // Returns the label given at construction, and nothing is recorded for it.
    const std::string& label() const override { return m_label; }
    Result<> unminimize() override { return record("unminimize"); }
    Result<> minimize() override { return record("minimize"); }
    Result<> maximize() override { return record("maximize"); }
    Result<> unmaximize() override { return record("unmaximize"); }
    Result<> show() override { return record("show"); }
    Result<> hide() override { return record("hide"); }
    Result<> set_focus() override { return record("set_focus"); }
    Result<> set_decorations(bool) override { return record("set_decorations"); }
    Result<> set_size(shell::Size) override { return record("set_size"); }
    Result<> set_position(shell::Position) override { return record("set_position"); }
    Result<> set_fullscreen(bool) override { return record("set_fullscreen"); }
    Result<> start_dragging() override { return record("start_dragging"); }
    Result<> close() override { return record("close"); }
    Result<> add_event_listener(shell::WindowListener) override { return record("add_event_listener"); }
    Result<bool> is_maximized() override { return query("is_maximized"); }
    Result<bool> is_minimized() override { return query("is_minimized"); }
    Result<bool> is_fullscreen() override { return query("is_fullscreen"); }
    Result<bool> is_decorated() override { return query("is_decorated"); }
    Result<bool> is_visible() override { return query("is_visible"); }
    Result<shell::PhysicalSize> inner_size() override {
        // The request is recorded like any other; on success the answer is a default-constructed
        // size.
        BRISQUEL_TRY_VOID(record("inner_size"));
        return shell::PhysicalSize{};
    }
    Result<shell::PhysicalPosition> outer_position() override {
        BRISQUEL_TRY_VOID(record("outer_position"));
        return shell::PhysicalPosition{};
    }
    Result<std::vector<shell::Monitor>> available_monitors() override {
        BRISQUEL_TRY_VOID(record("available_monitors"));
        return std::vector<shell::Monitor>{};
    }

  private:
    // The name is appended before `failing` is checked, so a failed request still shows up in
    // requests(), in arrival order.
    Result<> record(const std::string& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (std::ranges::find(failing, request) != failing.end())
            return fail(ErrorKind::Runtime, "failed to send message to the webview");
        return {};
    }
    // Queries share record's recording and failure, and a successful query always answers false.
    Result<bool> query(const std::string& request) {
        BRISQUEL_TRY_VOID(record(request));
        return false;
    }

    std::string m_label;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class FakeApp : public shell::AppHandle {
  public:
    // Gives context().config.identifier a fixed, non-empty value for code that reads it.
    FakeApp() { m_context.config.identifier = "com.varnolux.tindral.desktop"; }

    config::AppContext& mutable_context() { return m_context; }
    // What window_of_webview answers, by web-view label.
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_by_webview;
    std::vector<std::string> webview_lookups() const {
        std::lock_guard lock(m_mutex);
        return m_webview_lookups;
    }
    // Counted in an atomic, so a test can read it from any thread without taking the mutex.
    int clear_resources_calls() const { return m_clears.load(); }

    const config::AppContext& context() const override { return m_context; }
    // Lookups by window label always find nothing; only window_of_webview can return a window.
    std::shared_ptr<shell::WindowOps> window(std::string_view) override { return nullptr; }
    std::shared_ptr<shell::WindowOps> window_of_webview(std::string_view webview_label) override {
        std::lock_guard lock(m_mutex);
        // Every lookup is recorded, including those for labels that have no window.
        m_webview_lookups.emplace_back(webview_label);
        auto it = windows_by_webview.find(webview_label);
        return it == windows_by_webview.end() ? nullptr : it->second;
    }
    // Listing windows always gives an empty list, even when windows_by_webview has entries.
    std::vector<std::shared_ptr<shell::WindowOps>> windows() override { return {}; }
    void clear_resources() override { ++m_clears; }

  private:
    config::AppContext m_context;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_webview_lookups;
    std::atomic<int> m_clears = 0;
};

} // namespace brisquel::components::testing
