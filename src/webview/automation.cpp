/*
 * Enables WebKit automation on a web context and sets up every session the engine starts.
 * allow_automation puts the product info and the window's callbacks into one shared SessionTarget
 * and connects it to the context's "automation-started". Each started session is told the
 * application's name and version, and its "create-web-view" and "will-close" signals are connected
 * to the same target. The switch functions decide from the environment whether automation is
 * enabled at all.
 */
#include "webview/automation.hpp"

#include "config/product_info.hpp"
#include "webview/signal_data.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace brisquel::webview {

namespace {

struct SessionTarget {
    const config::ProductInfo* info = nullptr;
    AutomationTarget window;
};

// "create-web-view" on a session: the view is returned without a new reference.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    const SessionTarget& target = shared_state<SessionTarget>(data);
    // A target without main_view answers null, so the session's request fails.
    return target.window.main_view ? target.window.main_view() : nullptr;
}

void on_will_close(WebKitAutomationSession*, gpointer data) {
    const SessionTarget& target = shared_state<SessionTarget>(data);
    if (target.window.session_closing)
        target.window.session_closing();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    // The signal data is a pointer to the shared_ptr, so every session connects to the same
    // SessionTarget.
    const auto& target = *static_cast<std::shared_ptr<SessionTarget>*>(data);
    const config::ProductInfo& info = *target->info;
    WebKitApplicationInfo* application = webkit_application_info_new();
    webkit_application_info_set_name(application, info.name.c_str());
    webkit_application_info_set_version(application, static_cast<guint64>(info.version.major),
                                        static_cast<guint64>(info.version.minor),
                                        static_cast<guint64>(info.version.patch));
    webkit_automation_session_set_application_info(session, application);
    // The local reference is released once the session has been given the info.
    webkit_application_info_unref(application);
    connect_shared(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
    connect_shared(session, "will-close", G_CALLBACK(on_will_close), target);
}

} // namespace

bool automation_switch(const char* variable_value, bool first_context) {
    // Only the exact lower-case text enables it: "TRUE", "1" or an unset variable (null) leave it
    // off, and so does any context after the first.
    return first_context && variable_value != nullptr && std::string_view(variable_value) == "true";
}

bool automation_switch_from_environment(bool first_context) {
    // The name is copied into a std::string because a string_view need not be null-terminated for
    // getenv.
    return automation_switch(std::getenv(std::string(automation_variable).c_str()), first_context);
}

void allow_automation(WebKitWebContext* web_context, const config::ProductInfo& info, AutomationTarget window) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    auto target = std::make_shared<SessionTarget>(SessionTarget{&info, std::move(window)});
    connect_shared(web_context, "automation-started", G_CALLBACK(on_automation_started), target);
}

} // namespace brisquel::webview
