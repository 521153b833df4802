#pragma once
// Registering the GTK application object.

#include "common/error.hpp"

#include <gio/gio.h>

namespace brisquel::shell {

// Registers `application` and keeps the session connection it registered on from ending the
// process when the bus goes away: the window outlives its session bus, and the process ends
// with the loop and its exit event only.
[[nodiscard]] Result<> register_application(GApplication* application);

} // namespace brisquel::shell
