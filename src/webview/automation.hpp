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

// Allows automation on `web_context`. Each run the engine starts is told the product's name and
// version, and every browsing context the run asks for, a tab or a window alike, is answered with
// the view that `main_view` returns: the window's own web view, which must have been created as
// controlled by automation. The program never opens a second window or web view for a driver;
// once the web view is gone, `main_view` returns null and the request fails.
// `info` must outlive the web context.
void allow_automation(WebKitWebContext* web_context, const config::ProductInfo& info,
                      std::function<WebKitWebView*()> main_view);

} // namespace brisquel::webview
