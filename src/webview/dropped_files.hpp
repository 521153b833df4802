#pragma once
// Which drags onto the web view the shell takes: those that bring files, from wherever they are.

#include <optional>
#include <string>
#include <vector>

namespace brisquel::webview {

// A drag whose list of addresses (null-terminated) holds at least one file address, whatever its
// host and however its scheme is written, is the shell's, so that the page never learns a file's
// name; the result is then the local paths named, in order, and may be empty. Only files of this
// machine count as local: those with no host, "localhost", or the name g_get_host_name() gives
// (host names compared ignoring case). A full domain name of this machine would take a name
// look-up to recognise and counts as another host. Other addresses (web links, images, files of
// other hosts, malformed entries) are left out. A list without a file address is none, and that
// drag belongs to the web engine.
[[nodiscard]] std::optional<std::vector<std::string>> shell_drop_paths(const char* const* uris);

} // namespace brisquel::webview
