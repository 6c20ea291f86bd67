#include "served_object.hpp"

#include <memory>
#include <string_view>
#include <vector>

#include "single_instance/names.hpp"

namespace moravel::single_instance {
namespace {

using platform::dbus::VariantPtr;

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> strings;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* item = nullptr;
  while (g_variant_iter_next(&iter, "&s", &item)) strings.emplace_back(item);
  return strings;
}

// ExecuteCallback (as argv, s cwd), its arguments already of that type.
Result<VariantPtr> execute_callback(const OnSecondLaunch& on_second_launch, GVariant* arguments) {
  try {
    VariantPtr argv(g_variant_get_child_value(arguments, 0));
    const gchar* cwd = nullptr;
    g_variant_get_child(arguments, 1, "&s", &cwd);
    if (on_second_launch) on_second_launch(strings_of(argv.get()), cwd);
  } catch (...) {
    // The caller only waits for the reply; whatever went wrong here is no concern of theirs.
  }
  return VariantPtr();
}

}  // namespace

Result<platform::dbus::ExportedObject> serve(const platform::dbus::Connection& bus, const std::string& path,
                                             OnSecondLaunch on_second_launch) {
  auto handler = std::make_shared<OnSecondLaunch>(std::move(on_second_launch));
  std::vector<platform::dbus::InterfaceHandlers> interfaces;
  interfaces.push_back({std::string(interface_name), {{std::string(method_name), [handler](GVariant* arguments) {
                                                         return execute_callback(*handler, arguments);
                                                       }}}});
  // Serving Introspectable ourselves takes Introspect away from GDBus's generated answer.
  interfaces.push_back({"org.freedesktop.DBus.Introspectable",
                        {{"Introspect", [](GVariant*) -> Result<VariantPtr> {
                            return VariantPtr(
                                g_variant_ref_sink(g_variant_new("(s)", std::string(introspection_xml()).c_str())));
                          }}}});
  return platform::dbus::ExportedObject::publish(bus, path, introspection_xml(), std::move(interfaces));
}

}  // namespace moravel::single_instance
