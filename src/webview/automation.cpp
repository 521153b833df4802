#include "webview/automation.hpp"

#include "config/product_info.hpp"
#include "webview/signal_data.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace brisquel::webview {

namespace {

struct AutomationTarget {
    const config::ProductInfo* info = nullptr;
    std::function<WebKitWebView*()> main_view;
};

// "create-web-view" on a session: the view is returned without a new reference.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    const AutomationTarget& target = shared_state<AutomationTarget>(data);
    return target.main_view ? target.main_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& target = *static_cast<std::shared_ptr<AutomationTarget>*>(data);
    const config::ProductInfo& info = *target->info;
    WebKitApplicationInfo* application = webkit_application_info_new();
    webkit_application_info_set_name(application, info.name.c_str());
    webkit_application_info_set_version(application, static_cast<guint64>(info.version.major),
                                        static_cast<guint64>(info.version.minor),
                                        static_cast<guint64>(info.version.patch));
    webkit_automation_session_set_application_info(session, application);
    webkit_application_info_unref(application);
    connect_shared(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

} // namespace

bool automation_switch(const char* variable_value, bool first_context) {
    return first_context && variable_value != nullptr && std::string_view(variable_value) == "true";
}

void allow_automation(WebKitWebContext* web_context, const config::ProductInfo& info,
                      std::function<WebKitWebView*()> main_view) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    auto target = std::make_shared<AutomationTarget>(AutomationTarget{&info, std::move(main_view)});
    connect_shared(web_context, "automation-started", G_CALLBACK(on_automation_started), target);
}

} // namespace brisquel::webview
