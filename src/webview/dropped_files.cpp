#include "webview/dropped_files.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

namespace brisquel::webview {

std::vector<std::string> paths_from_uris(const char* const* uris) {
    std::vector<std::string> paths;
    for (; uris != nullptr && *uris != nullptr; ++uris) {
        GCharPtr path(g_filename_from_uri(*uris, nullptr, nullptr));
        if (path)
            paths.emplace_back(path.get());
    }
    return paths;
}

} // namespace brisquel::webview
