#include "components/single_instance_address.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

namespace brisquel::components {

namespace {

std::optional<std::string> utf8_variable(const EnvLookup& env, const char* name) {
    auto value = env(name);
    if (value && g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr))
        return value;
    return std::nullopt;
}

} // namespace

std::string session_bus_address(const EnvLookup& env, uid_t euid) {
    if (auto address = utf8_variable(env, "DBUS_SESSION_BUS_ADDRESS"))
        return *address;
    auto runtime_dir = utf8_variable(env, "XDG_RUNTIME_DIR");
    std::string dir = runtime_dir ? *runtime_dir : "/run/user/" + std::to_string(euid);
    return "unix:path=" + dir + "/bus";
}

std::string session_bus_address() {
    auto from_environment = [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    };
    return session_bus_address(from_environment, geteuid());
}

Result<> check_bus_address(const std::string& address) {
    const std::string shown = "invalid session bus address \"" + address + "\"";
    if (address.find('\0') != std::string::npos || !g_dbus_is_address(address.c_str()))
        return fail(ErrorKind::Parse, shown);
    GErrorPtr error;
    if (!g_dbus_is_supported_address(address.c_str(), out(error)))
        return fail(ErrorKind::Parse, shown + ": " + Error::from_gerror(error.get()).message);
    return {};
}

} // namespace brisquel::components
