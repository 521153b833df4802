#pragma once
// Where the session bus is: the address rule and its check.

#include "common/error.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace brisquel::components {

// Reads one environment variable; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// DBUS_SESSION_BUS_ADDRESS when it is set and valid UTF-8; otherwise the "bus" socket in
// XDG_RUNTIME_DIR (when set and valid UTF-8) or in "/run/user/<euid>", its path escaped as an
// address value.
[[nodiscard]] std::string session_bus_address(const EnvLookup& env, uid_t euid);
// The same rule over this process's environment and effective user id.
[[nodiscard]] std::string session_bus_address();

// Fails when the address does not follow the D-Bus address grammar: ';'-separated entries
// "transport:key=value,...", values escaped with %XX. Whether a transport exists, its keys make
// sense or a bus answers is for connecting to find out.
[[nodiscard]] Result<> check_bus_address(const std::string& address);

} // namespace brisquel::components
