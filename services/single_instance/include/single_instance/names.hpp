#pragma once
// The names two processes of the shell agree on, whatever their versions: both derive them from
// the application identifier in the same way.
#include <string>
#include <string_view>

namespace moravel::single_instance {

inline constexpr std::string_view interface_name = "org.SingleInstance.DBus";
inline constexpr std::string_view method_name = "ExecuteCallback";

// "<app id>.SingleInstance".
std::string bus_name_for(std::string_view app_id);

// The bus name with "." turned into "/" and "-" into "_", with a leading "/" unless it already
// starts with one: "a.b-c.SingleInstance" gives "/a/b_c/SingleInstance".
std::string object_path_for(std::string_view bus_name);

// The document the served object answers to Introspect: the standard interfaces and ours, our
// method's arguments written as name, type, direction.
std::string_view introspection_xml();

}  // namespace moravel::single_instance
