#include "components/single_instance_names.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace brisquel::components {

std::string_view bus_name_base(const std::optional<std::string>& name_override, std::string_view identifier) {
    return name_override ? std::string_view(*name_override) : identifier;
}

BusNames derive_bus_names(std::string_view base) {
    BusNames names;
    names.well_known_name = std::string(base) + ".SingleInstance";
    std::string path = names.well_known_name;
    std::ranges::replace(path, '.', '/');
    std::ranges::replace(path, '-', '_');
    names.object_path = "/" + path;
    return names;
}

Result<> check_bus_names(const BusNames& names) {
    // A unique name (":1.5") passes g_dbus_is_name but cannot be requested; an embedded NUL would
    // hide the rest of the text from the checks below.
    const bool has_nul = names.well_known_name.find('\0') != std::string::npos;
    if (has_nul || !g_dbus_is_name(names.well_known_name.c_str()) ||
        g_dbus_is_unique_name(names.well_known_name.c_str()))
        return fail(ErrorKind::InvalidArgs,
                    "invalid D-Bus well-known name \"" + names.well_known_name + "\"");
    if (!g_variant_is_object_path(names.object_path.c_str()))
        return fail(ErrorKind::InvalidArgs, "invalid D-Bus object path \"" + names.object_path + "\"");
    return {};
}

} // namespace brisquel::components
