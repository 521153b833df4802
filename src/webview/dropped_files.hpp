#pragma once
// Files dragged onto the web view from outside.

#include <string>
#include <vector>

namespace brisquel::webview {

// The local paths of a list of file addresses; addresses that name no local file are skipped.
[[nodiscard]] std::vector<std::string> paths_from_uris(const char* const* uris);

} // namespace brisquel::webview
