#include "webview/automation.hpp"

namespace brisquel::webview {

bool automation_switch(const char* variable_value, bool first_context) {
    return first_context && variable_value != nullptr && std::string_view(variable_value) == "true";
}

} // namespace brisquel::webview
