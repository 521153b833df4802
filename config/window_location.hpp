#pragma once
// The address a window's web view opens.

#include "common/error.hpp"
#include "config/url.hpp"
#include "config/window_definition.hpp"

namespace brisquel::config {

// An absolute address as it stands; the application path "index.html" is the frontend location
// itself, unchanged; any other application path is resolved against the frontend location.
[[nodiscard]] Result<Url> window_location(const WindowUrl& url, const Url& frontend_location);

} // namespace brisquel::config
