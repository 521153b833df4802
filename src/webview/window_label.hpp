#pragma once
// Which labels a window may carry.

#include "common/error.hpp"

#include <string_view>

namespace brisquel::webview {

inline constexpr std::string_view invalid_label_message =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

// Every character must be a Unicode letter or digit, or one of "-", "/", ":" and "_". A label that
// is not valid UTF-8 is refused with the same message.
[[nodiscard]] Result<> check_window_label(std::string_view label);

} // namespace brisquel::webview
