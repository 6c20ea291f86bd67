#include "platform/dbus/exported_object.hpp"

#include <memory>
#include <utility>

namespace moravel::platform::dbus {
namespace {

using NodeInfoPtr = GHandle<GDBusNodeInfo, g_dbus_node_info_unref>;

// One registered interface: its description (for the argument types) and its handlers.
struct Served {
  GDBusInterfaceInfo* info = nullptr;  // owned by `node`
  NodeInfoPtr node;
  std::vector<MethodHandler> methods;
};

std::string tuple_type(GDBusArgInfo** args) {
  std::string type = "(";
  for (GDBusArgInfo** arg = args; arg != nullptr && *arg != nullptr; ++arg) type += (*arg)->signature;
  return type + ")";
}

const MethodHandler* handler_for(const Served& served, std::string_view method) {
  for (const MethodHandler& handler : served.methods) {
    if (handler.name == method && handler.run) return &handler;
  }
  return nullptr;
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* arguments, GDBusMethodInvocation* invocation, gpointer data) noexcept {
  const auto& served = *static_cast<Served*>(data);
  GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(served.info, method);
  const MethodHandler* handler = handler_for(served, method);
  if (info == nullptr || handler == nullptr) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method: %s",
                                          method);
    return;
  }
  // GDBus refuses arguments that do not match the description before calling us; this check
  // keeps that promise whatever GDBus does.
  const std::string in_type = tuple_type(info->in_args);
  if (arguments == nullptr || !g_variant_is_of_type(arguments, G_VARIANT_TYPE(in_type.c_str()))) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "arguments of type %s expected", in_type.c_str());
    return;
  }
  Result<VariantPtr> reply = fail("the method's handler failed");
  try {
    reply = handler->run(arguments);
  } catch (...) {
    // Answered as a failure below.
  }
  // A handler may answer a floating reference; from here on it is a full one of our own.
  if (reply && *reply) reply = VariantPtr(g_variant_take_ref(reply->release()));
  const std::string out_type = tuple_type(info->out_args);
  if (reply && *reply && !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE(out_type.c_str()))) {
    reply = fail("the method's handler answered the wrong type");
  }
  if (reply && !*reply && out_type != "()") reply = fail("the method's handler answered nothing");
  if (!reply) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               reply.error().message.c_str());
    return;
  }
  // Null answers an empty tuple.
  g_dbus_method_invocation_return_value(invocation, reply->get());
}

void drop_served(gpointer data) noexcept { delete static_cast<Served*>(data); }

const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};

}  // namespace

Result<ExportedObject> ExportedObject::publish(const Connection& bus, const std::string& path,
                                               std::string_view introspection_xml,
                                               std::vector<InterfaceHandlers> interfaces) {
  if (!bus) return fail("no connection to the bus");
  GError* raw_error = nullptr;
  NodeInfoPtr node(g_dbus_node_info_new_for_xml(std::string(introspection_xml).c_str(), &raw_error));
  if (!node) return Unexpected(error_from(raw_error));
  ExportedObject object;
  object.bus_ = bus;
  for (InterfaceHandlers& interface : interfaces) {
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node.get(), interface.name.c_str());
    if (info == nullptr) return fail("the object's description has no interface " + interface.name);
    auto* served = new Served{info, NodeInfoPtr(g_dbus_node_info_ref(node.get())), std::move(interface.methods)};
    const guint id =
        g_dbus_connection_register_object(bus.get(), path.c_str(), info, &vtable, served, drop_served, &raw_error);
    // On failure GLib 2.74 keeps `served` to itself without freeing it, later versions may free
    // it: it is left alone either way (a few bytes, and only when the path is taken already).
    if (id == 0) return Unexpected(error_from(raw_error));
    object.registrations_.push_back(id);
  }
  return object;
}

ExportedObject::ExportedObject(ExportedObject&& other) noexcept
    : bus_(std::move(other.bus_)), registrations_(std::exchange(other.registrations_, {})) {}

ExportedObject& ExportedObject::operator=(ExportedObject&& other) noexcept {
  if (this != &other) {
    reset();
    bus_ = std::move(other.bus_);
    registrations_ = std::exchange(other.registrations_, {});
  }
  return *this;
}

void ExportedObject::reset() noexcept {
  for (guint id : registrations_) g_dbus_connection_unregister_object(bus_.get(), id);
  registrations_.clear();
  bus_ = Connection();
}

}  // namespace moravel::platform::dbus
