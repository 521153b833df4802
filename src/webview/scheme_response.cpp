/*
 * Turns an asset-scheme URI into a response. GLib splits out the URI's path, and the path without
 * its leading slash names a key in the asset store. An unsplittable URI or a missing key gets a
 * plain-text 404, and an empty path or "/" serves "index.html".
 */
#include "webview/scheme_response.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

#include <algorithm>
#include <string>

namespace brisquel::webview {

namespace {

constexpr std::string_view not_found_text = "not found";

SchemeResponse not_found() {
    SchemeResponse response;
    response.status = 404;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body.assign(not_found_text.begin(), not_found_text.end());
    return response;
}

} // namespace

SchemeResponse asset_response(const config::AssetStore& store, std::string_view uri) {
    const std::string text(uri);
    char* raw_path = nullptr;
    const bool split = g_uri_split(text.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr, &raw_path,
                                   nullptr, nullptr, nullptr);
    // Taken into GCharPtr before the check, so the path string is owned on every return path.
    GCharPtr path(raw_path);
    if (!split || !path)
        return not_found();
    std::string_view key(path.get());
    if (key.starts_with('/'))
        key.remove_prefix(1);
    if (key.empty())
        key = "index.html";
    const auto bytes = store.get(key);
    if (!bytes)
        return not_found();
    SchemeResponse response;
    response.body.assign(bytes->begin(), bytes->end());
    return response;
}

} // namespace brisquel::webview
