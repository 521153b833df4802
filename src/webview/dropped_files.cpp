#include "webview/dropped_files.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

#include <string_view>

namespace brisquel::webview {

namespace {

// Any address of the file scheme, whether or not it names a usable path.
bool is_file_address(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    return scheme != nullptr && std::string_view(scheme) == "file";
}

// Some file managers name this machine in their addresses; any other host is a remote file.
bool is_this_machine(const char* host) {
    if (host == nullptr || *host == '\0')
        return true;
    return g_ascii_strcasecmp(host, "localhost") == 0 || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

} // namespace

std::optional<std::vector<std::string>> shell_drop_paths(const char* const* uris) {
    bool carries_files = false;
    std::vector<std::string> paths;
    for (; uris != nullptr && *uris != nullptr; ++uris) {
        if (!is_file_address(*uris))
            continue;
        carries_files = true;
        gchar* host = nullptr;
        GCharPtr path(g_filename_from_uri(*uris, &host, nullptr));
        const GCharPtr owned_host(host);
        if (path && is_this_machine(host))
            paths.emplace_back(path.get());
    }
    if (!carries_files)
        return std::nullopt;
    return paths;
}

} // namespace brisquel::webview
