#pragma once
// The switch that lets an automation driver control the web view.

#include <string_view>

namespace brisquel::webview {

inline constexpr std::string_view automation_variable = "BRISQUEL_AUTOMATION";

// On only for the exact value "true" and only for the first web context of the process.
[[nodiscard]] bool automation_switch(const char* variable_value, bool first_context);

} // namespace brisquel::webview
