#include "webview/dropped_files.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

#include <string_view>

namespace brisquel::webview {

namespace {

// Some file managers name this machine in their addresses; any other host is a remote file.
bool is_this_machine(const char* host) {
    if (host == nullptr || *host == '\0')
        return true;
    const std::string_view name(host);
    return name == "localhost" || name == g_get_host_name();
}

} // namespace

std::optional<std::vector<std::string>> shell_drop_paths(const char* const* uris) {
    std::vector<std::string> paths;
    for (; uris != nullptr && *uris != nullptr; ++uris) {
        gchar* host = nullptr;
        GCharPtr path(g_filename_from_uri(*uris, &host, nullptr));
        const GCharPtr owned_host(host);
        if (path && is_this_machine(host))
            paths.emplace_back(path.get());
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}

} // namespace brisquel::webview
