#include "shell/application_registration.hpp"

#include "common/gobject_ptr.hpp"

namespace brisquel::shell {

Result<> register_application(GApplication* application) {
    GErrorPtr error;
    if (!g_application_register(application, nullptr, out(error)))
        return std::unexpected(Error::from_gerror(error.get()));
    // The bus library's shared session connection, which this is, ends the process with SIGTERM
    // when it closes unless told otherwise. Other users of the connection in the program may
    // tell it too; the application does not rely on them.
    if (GDBusConnection* connection = g_application_get_dbus_connection(application))
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    return {};
}

} // namespace brisquel::shell
