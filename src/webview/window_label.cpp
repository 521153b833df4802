/*
 * Checks a window label in two passes: the whole string must be valid UTF-8, then each code point
 * must be alphanumeric or one of four punctuation marks.
 */
#include "webview/window_label.hpp"

#include <glib.h>

namespace brisquel::webview {

Result<> check_window_label(std::string_view label) {
    const char* end = nullptr;
    // The walk below trusts g_utf8_next_char, which steps by lead bytes, so malformed input must
    // be refused first. An empty label passes without any iteration.
    if (!g_utf8_validate(label.data(), static_cast<gssize>(label.size()), &end))
        return fail(ErrorKind::InvalidArgs, std::string(invalid_label_message));
    for (const char* p = label.data(); p < label.data() + label.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')
            continue;
        return fail(ErrorKind::InvalidArgs, std::string(invalid_label_message));
    }
    return {};
}

} // namespace brisquel::webview
