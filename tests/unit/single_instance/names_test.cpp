/*
 * Tests how the single-instance names are derived from an application id, and that the
 * introspection document declares the served method. The bus name is the id plus a fixed suffix.
 * The object path turns dots into slashes and dashes into underscores, and the derived paths must
 * pass GLib's object-path check. The XML is checked two ways: by parsing it with GIO, and by
 * searching for the exact interface text.
 */
#include "single_instance/names.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace si = moravel::single_instance;

namespace {

TEST(SingleInstanceNames, BusNameAppendsTheFixedSuffix) {
  EXPECT_EQ(si::bus_name_for("a.b-c"), "a.b-c.SingleInstance");
  EXPECT_EQ(si::bus_name_for("app.moravel.Moravel.Devel"), "app.moravel.Moravel.Devel.SingleInstance");
}

TEST(SingleInstanceNames, ObjectPathFromBusName) {
  struct Case {
    const char* bus_name;
    const char* path;
  };
  // A leading dot or a leading slash gives a single leading slash, never two. A name with no dots
  // just gains one.
  const Case cases[] = {
      {"a.b-c.SingleInstance", "/a/b_c/SingleInstance"},
      {"app.moravel.Moravel.Devel.SingleInstance", "/app/moravel/Moravel/Devel/SingleInstance"},
      {"a-b-c.d--e.SingleInstance", "/a_b_c/d__e/SingleInstance"},
      {".leading.dot", "/leading/dot"},  // the dot already became the leading slash
      {"/already.rooted", "/already/rooted"},
      {"plain", "/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bus_name);
    EXPECT_EQ(si::object_path_for(c.bus_name), c.path);
  }
}

// g_variant_is_object_path applies the D-Bus path rules. Those rules reject dashes, which is why
// the dashes become underscores.
TEST(SingleInstanceNames, DerivedPathsAreValidObjectPaths) {
  for (const char* app_id : {"a.b-c", "app.moravel.Moravel.Devel", "org.example.Writer"}) {
    SCOPED_TRACE(app_id);
    const std::string path = si::object_path_for(si::bus_name_for(app_id));
    EXPECT_TRUE(g_variant_is_object_path(path.c_str())) << path;
  }
}

TEST(SingleInstanceIntrospection, ParsesAndDeclaresTheMethodWithItsArguments) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(std::string(si::introspection_xml()).c_str(), &error);
  ASSERT_NE(node, nullptr) << error->message;
  GDBusInterfaceInfo* ours = g_dbus_node_info_lookup_interface(node, "org.SingleInstance.DBus");
  ASSERT_NE(ours, nullptr);
  GDBusMethodInfo* method = g_dbus_interface_info_lookup_method(ours, "ExecuteCallback");
  ASSERT_NE(method, nullptr);
  // in_args ends with a null entry, so two entries followed by null means exactly argv and cwd.
  ASSERT_NE(method->in_args[0], nullptr);
  ASSERT_NE(method->in_args[1], nullptr);
  EXPECT_EQ(method->in_args[2], nullptr);
  EXPECT_STREQ(method->in_args[0]->name, "argv");
  EXPECT_STREQ(method->in_args[0]->signature, "as");
  EXPECT_STREQ(method->in_args[1]->name, "cwd");
  EXPECT_STREQ(method->in_args[1]->signature, "s");
  // The method returns nothing, so out_args may be missing entirely or hold only its terminating
  // null.
  EXPECT_TRUE(method->out_args == nullptr || method->out_args[0] == nullptr);
  // The standard interfaces must be declared too, since the served object answers Introspect, Ping
  // and GetAll.
  for (const char* standard :
       {"org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Properties"}) {
    EXPECT_NE(g_dbus_node_info_lookup_interface(node, standard), nullptr) << standard;
  }
  g_dbus_node_info_unref(node);
}

TEST(SingleInstanceIntrospection, InterfaceFragmentIsWrittenNameTypeDirection) {
  const std::string fragment =
      "  <interface name=\"org.SingleInstance.DBus\">\n"
      "    <method name=\"ExecuteCallback\">\n"
      "      <arg name=\"argv\" type=\"as\" direction=\"in\"/>\n"
      "      <arg name=\"cwd\" type=\"s\" direction=\"in\"/>\n"
      "    </method>\n"
      "  </interface>\n";
  // This is an exact substring search, so the attribute order name, type, direction and the
  // indentation must match character for character.
  EXPECT_NE(std::string(si::introspection_xml()).find(fragment), std::string::npos);
}

}  // namespace
