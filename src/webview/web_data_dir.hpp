#pragma once
// The directory in which the web engine keeps the hosted application's cookies, storage and cache.

#include "common/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brisquel::webview {

// The directory named `identifier` in the user's data directory; nothing without a home directory
// (and no absolute $XDG_DATA_HOME).
[[nodiscard]] std::optional<std::string> web_data_directory(std::string_view identifier);

// Creates `path` and its missing parents (mode 0777 less the umask) unless the path can be examined
// already; whatever exists there, a regular file included, is used unchanged.
[[nodiscard]] Result<> prepare_web_data_directory(const std::string& path);

} // namespace brisquel::webview
