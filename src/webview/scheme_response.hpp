#pragma once
// Plain rules for custom-scheme answers.

#include "common/header_text.hpp"
#include "config/asset_store.hpp"
#include "webview/main_window.hpp"

#include <optional>
#include <string_view>

namespace brisquel::webview {

// The asset scheme's answer for `uri` (brisquel://localhost/<key>): the stored bytes, or 404.
[[nodiscard]] SchemeResponse asset_response(const config::AssetStore& store, std::string_view uri);

} // namespace brisquel::webview
