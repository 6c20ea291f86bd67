#pragma once
// An object served on the bus as a value: registered while it lives, gone when it is dropped.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbus/connection.hpp"

namespace moravel::platform::dbus {

struct MethodHandler {
  std::string name;
  // Gets the call's arguments, already checked against the method's in-arguments; answers its
  // out-arguments as a tuple (null for none) or an error, which the caller receives as
  // org.freedesktop.DBus.Error.Failed.
  std::function<Result<VariantPtr>(GVariant* arguments)> run;
};

struct InterfaceHandlers {
  std::string name;
  std::vector<MethodHandler> methods;
};

class ExportedObject {
 public:
  ExportedObject() = default;
  // Serves, at `path`, each interface of `interfaces` as `introspection_xml` describes it. Calls
  // arrive on the thread-default main context of the caller. A call whose arguments do not
  // match the description never reaches a handler; a described method without a handler is
  // answered UnknownMethod; what a handler throws becomes a Failed error.
  static Result<ExportedObject> publish(const Connection& bus, const std::string& path,
                                        std::string_view introspection_xml, std::vector<InterfaceHandlers> interfaces);

  ~ExportedObject() { reset(); }
  ExportedObject(ExportedObject&& other) noexcept;
  ExportedObject& operator=(ExportedObject&& other) noexcept;
  ExportedObject(const ExportedObject&) = delete;
  ExportedObject& operator=(const ExportedObject&) = delete;

  // Takes the object off the bus.
  void reset() noexcept;

 private:
  Connection bus_;
  std::vector<guint> registrations_;
};

}  // namespace moravel::platform::dbus
