/*
 * Resolves a window's WindowUrl to the address it opens. Absolute Urls pass through and
 * "index.html" returns the frontend location; any other path is joined to it by GLib's
 * g_uri_resolve_relative and then parsed again, so the result is normalised.
 */
#include "config/window_location.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

namespace brisquel::config {

Result<Url> window_location(const WindowUrl& url, const Url& frontend_location) {
    if (const Url* absolute = std::get_if<Url>(&url))
        return *absolute;
    const std::string& path = std::get<AppPath>(url).path;
    if (path == "index.html")
        return frontend_location;
    GErrorPtr error;
    GCharPtr joined(g_uri_resolve_relative(frontend_location.to_string().c_str(), path.c_str(),
                                           G_URI_FLAGS_ENCODED, out(error)));
    if (!joined)
        return fail(ErrorKind::Parse, Error::from_gerror(error.get()).message);
    return Url::parse(joined.get());
}

} // namespace brisquel::config
