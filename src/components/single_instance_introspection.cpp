#include "components/single_instance_introspection.hpp"

#include "common/never_destroyed.hpp"

#include <string>

namespace brisquel::components {

namespace {

// Written by hand rather than generated from parsed interface data: the bus library's generator
// puts "type" before "name" and writes argument elements with a closing tag, while peers rely on
// the interface element exactly as it stands below.
constexpr std::string_view document_head =
    R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)";
constexpr std::string_view document_tail = "</node>\n";

constexpr std::string_view interface_element = R"(<interface name="org.SingleInstance.DBus">
  <method name="ExecuteCallback">
    <arg name="argv" type="as" direction="in"/>
    <arg name="cwd" type="s" direction="in"/>
  </method>
</interface>
)";

} // namespace

std::string_view single_instance_interface_xml() {
    return interface_element;
}

std::string_view introspection_document() {
    // The bus thread answers Introspect until the process is gone, exit included.
    static const NeverDestroyed<std::string> text([] {
        std::string out(document_head);
        std::string_view rest = interface_element;
        while (!rest.empty()) {
            const auto line_end = rest.find('\n') + 1;
            out += "  ";
            out += rest.substr(0, line_end);
            rest.remove_prefix(line_end);
        }
        out += document_tail;
        return out;
    }());
    return text.get();
}

} // namespace brisquel::components
