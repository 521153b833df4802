#pragma once
// Plain rules for custom-scheme answers.

#include "config/asset_store.hpp"
#include "webview/main_window.hpp"

#include <optional>
#include <string_view>

namespace brisquel::webview {

// A header value that may become the response's content type: tabs and characters 0x20 to 0x7E.
[[nodiscard]] bool is_visible_header_value(std::string_view value);

// The value of the first header named `name`, compared without regard to ASCII case.
[[nodiscard]] std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

// The asset scheme's answer for `uri` (brisquel://localhost/<key>): the stored bytes, or 404.
[[nodiscard]] SchemeResponse asset_response(const config::AssetStore& store, std::string_view uri);

} // namespace brisquel::webview
