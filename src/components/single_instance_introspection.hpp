#pragma once
// The introspection data of the object a running instance exports.

#include <string_view>

namespace brisquel::components {

// Both views are of NUL-terminated literals, so data() may be handed to C calls.
inline constexpr std::string_view single_instance_interface = "org.SingleInstance.DBus";
inline constexpr std::string_view execute_callback_method = "ExecuteCallback";

// The element that describes the exported interface, at depth 0, each line ending in a line feed.
[[nodiscard]] std::string_view single_instance_interface_xml();

// The whole document answered to Introspect at the object path: the three standard interfaces the
// connection implements there and the element above, at depth 1.
[[nodiscard]] std::string_view introspection_document();

} // namespace brisquel::components
