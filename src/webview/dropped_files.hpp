#pragma once
// Which drags onto the web view the shell takes: those that bring files from outside.

#include <optional>
#include <string>
#include <vector>

namespace brisquel::webview {

// The local paths named by a drag's list of addresses (null-terminated), in order, when there is
// at least one: such a drag is the shell's. Addresses that name no local file (web links,
// images, files of other hosts, malformed entries) are skipped; a list with nothing else is
// none, and that drag belongs to the web engine.
[[nodiscard]] std::optional<std::vector<std::string>> shell_drop_paths(const char* const* uris);

} // namespace brisquel::webview
