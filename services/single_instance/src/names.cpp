/*
 * Derives the bus name and object path that both peers compute from the application id, and
 * supplies the fixed introspection document the served object returns. bus_name_for appends
 * ".SingleInstance", and object_path_for maps that name to a path one character at a time.
 */
#include "single_instance/names.hpp"

namespace moravel::single_instance {

std::string bus_name_for(std::string_view app_id) {
  std::string name(app_id);
  name += ".SingleInstance";
  return name;
}

std::string object_path_for(std::string_view bus_name) {
  std::string path;
  // One extra byte for the leading "/" that may be inserted.
  path.reserve(bus_name.size() + 1);
  for (char c : bus_name) {
    // Only "." and "-" are rewritten; every other character is copied unchanged.
    if (c == '.') {
      path += '/';
    } else if (c == '-') {
      path += '_';
    } else {
      path += c;
    }
  }
  // Empty input gives "/"; "a.b" gives "/a/b"; ".a" already maps to "/a", so no second slash is
  // added.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

// The same text is handed to ExportedObject::publish and returned as Introspect's reply, so the
// ExecuteCallback arguments listed here must agree with what execute_callback reads: argv as "as"
// first, then cwd as "s".
std::string_view introspection_xml() {
  // GDBus would generate this document itself, but it writes each argument as type, name,
  // direction with a separate closing tag; peers of other versions expect the self-closing
  // name, type, direction form, so the object answers Introspect with this text.
  return R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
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
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>
)xml";
}

}  // namespace moravel::single_instance
