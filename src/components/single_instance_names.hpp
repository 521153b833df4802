#pragma once
// Names under which the running instance is reachable on the session bus.

#include "common/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brisquel::components {

struct BusNames {
    std::string well_known_name; // base + ".SingleInstance"
    std::string object_path;     // "/" + the name with "." -> "/", then "-" -> "_"
    bool operator==(const BusNames&) const = default;
};

// The override when one is given, else the application identifier.
[[nodiscard]] std::string_view bus_name_base(const std::optional<std::string>& name_override,
                                             std::string_view identifier);

[[nodiscard]] BusNames derive_bus_names(std::string_view base);

// Fails when the name is not a valid well-known bus name or the path not a valid object path.
[[nodiscard]] Result<> check_bus_names(const BusNames& names);

} // namespace brisquel::components
