#pragma once
// The switch that lets an automation driver control the web view, and the web context's side of
// an automation run.

#include <functional>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace brisquel::config {
struct ProductInfo;
}

namespace brisquel::webview {

inline constexpr std::string_view automation_variable = "BRISQUEL_AUTOMATION";

// On only for the exact value "true" and only for the first web context of the process.
[[nodiscard]] bool automation_switch(const char* variable_value, bool first_context);

// The switch with the variable's value in this process's environment.
[[nodiscard]] bool automation_switch_from_environment(bool first_context);

// What the web context's automation runs reach in the window.
struct AutomationTarget {
    // Every browsing context a run asks for, a tab or a window alike, is answered with this
    // view: the window's own web view, which must have been created as controlled by
    // automation. The program never opens a second window or web view for a driver; once the
    // web view is gone, it returns null and the request fails.
    std::function<WebKitWebView*()> main_view;
    // Called when a run's session is about to close: its driver's connection is gone, as when
    // the driver dies mid-session. It must not destroy the web view at once, since the session
    // is still inside its own close.
    std::function<void()> session_closing;
};

// Allows automation on `web_context`. Each run the engine starts is told the product's name and
// version. `info` must outlive the web context.
void allow_automation(WebKitWebContext* web_context, const config::ProductInfo& info, AutomationTarget target);

} // namespace brisquel::webview
