#include "served_object.hpp"

#include <string_view>
#include <vector>

#include "single_instance/names.hpp"

namespace moravel::single_instance {
namespace {

void free_callback(gpointer data) noexcept { delete static_cast<OnSecondLaunch*>(data); }

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> strings;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* item = nullptr;
  while (g_variant_iter_next(&iter, "&s", &item)) strings.emplace_back(item);
  return strings;
}

void on_execute_callback(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
  // GDBus only lets through calls to methods of the registered interface with its in-signature;
  // should the interface ever grow, a method without a handler is still answered.
  if (std::string_view(method) != method_name) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method: %s",
                                          method);
    return;
  }
  // GDBus checks calls of a registered interface against its in-signature; the body is read
  // only once its shape is known all the same.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "expected (ass)");
    return;
  }
  try {
    GHandle<GVariant, g_variant_unref> argv(g_variant_get_child_value(parameters, 0));
    const gchar* cwd = nullptr;
    g_variant_get_child(parameters, 1, "&s", &cwd);
    auto& on_second_launch = *static_cast<OnSecondLaunch*>(data);
    if (on_second_launch) on_second_launch(strings_of(argv.get()), cwd);
  } catch (...) {
    // The caller only waits for the reply; whatever went wrong here is no concern of theirs.
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_introspect(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) noexcept {
  const std::string_view xml = introspection_xml();
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", std::string(xml).c_str()));
}

const GDBusInterfaceVTable execute_callback_vtable{on_execute_callback, nullptr, nullptr, {}};
const GDBusInterfaceVTable introspectable_vtable{on_introspect, nullptr, nullptr, {}};

}  // namespace

Result<std::unique_ptr<ServedObject>> ServedObject::serve(GDBusConnection* connection, const std::string& path,
                                                         OnSecondLaunch on_second_launch) {
  GError* raw_error = nullptr;
  GHandle<GDBusNodeInfo, g_dbus_node_info_unref> node(
      g_dbus_node_info_new_for_xml(std::string(introspection_xml()).c_str(), &raw_error));
  if (!node) return fail(GErrorPtr(raw_error)->message);
  std::unique_ptr<ServedObject> served(new ServedObject(connection, std::move(node)));

  GDBusInterfaceInfo* ours = g_dbus_node_info_lookup_interface(served->node_.get(), std::string(interface_name).c_str());
  served->callback_id_ = g_dbus_connection_register_object(connection, path.c_str(), ours, &execute_callback_vtable,
                                                           new OnSecondLaunch(std::move(on_second_launch)),
                                                           free_callback, &raw_error);
  if (served->callback_id_ == 0) return fail(GErrorPtr(raw_error)->message);

  // Registering Introspectable ourselves takes Introspect away from GDBus's generated answer.
  GDBusInterfaceInfo* introspectable =
      g_dbus_node_info_lookup_interface(served->node_.get(), "org.freedesktop.DBus.Introspectable");
  served->introspectable_id_ = g_dbus_connection_register_object(connection, path.c_str(), introspectable,
                                                                 &introspectable_vtable, nullptr, nullptr, &raw_error);
  if (served->introspectable_id_ == 0) return fail(GErrorPtr(raw_error)->message);
  return served;
}

ServedObject::~ServedObject() {
  if (callback_id_ != 0) g_dbus_connection_unregister_object(connection_.get(), callback_id_);
  if (introspectable_id_ != 0) g_dbus_connection_unregister_object(connection_.get(), introspectable_id_);
}

}  // namespace moravel::single_instance
