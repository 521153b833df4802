/*
 * Builds Error values from an errno code or a GError, tagging them with the Io and Glib kinds.
 */
#include "common/error.hpp"

#include <cerrno>
#include <cstring>
#include <glib.h>

namespace brisquel {

// errno is read as soon as this overload is called, so no later library call can overwrite it
// first.
Error Error::from_errno(std::string_view call) { return from_errno(call, errno); }

Error Error::from_errno(std::string_view call, int errnum) {
    std::string msg(call);
    msg += ": ";
    msg += std::strerror(errnum);
    return Error{ErrorKind::Io, std::move(msg)};
}

Error Error::from_gerror(const GError* error) {
    if (error == nullptr)
        return Error{ErrorKind::Glib, "unknown GLib error"};
    // A GError whose message is null gives an empty message.
    return Error{ErrorKind::Glib, error->message ? error->message : ""};
}

} // namespace brisquel
