#pragma once
// The object a first instance serves: ExecuteCallback, and Introspect answered with our own
// document. GDBus itself answers Peer and Properties, and refuses a call whose arguments do not
// match the registered in-signature before it reaches us.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/result.hpp"
#include "single_instance/guard.hpp"

namespace moravel::single_instance {

class ServedObject {
 public:
  // Calls arrive on the main context that is the thread default of the calling thread.
  static Result<std::unique_ptr<ServedObject>> serve(GDBusConnection* connection, const std::string& path,
                                                     OnSecondLaunch on_second_launch);
  ~ServedObject();
  ServedObject(const ServedObject&) = delete;
  ServedObject& operator=(const ServedObject&) = delete;

 private:
  ServedObject(GDBusConnection* connection, GHandle<GDBusNodeInfo, g_dbus_node_info_unref> node)
      : connection_(GObjectPtr<GDBusConnection>::ref(connection)), node_(std::move(node)) {}

  GObjectPtr<GDBusConnection> connection_;
  GHandle<GDBusNodeInfo, g_dbus_node_info_unref> node_;
  guint callback_id_ = 0;
  guint introspectable_id_ = 0;
};

}  // namespace moravel::single_instance
