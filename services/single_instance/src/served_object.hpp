#pragma once
// The object a first instance serves: ExecuteCallback, and Introspect answered with our own
// document. GDBus itself answers Peer and Properties, and refuses a call whose arguments do not
// match the described in-arguments before it reaches us.
#include <string>

#include "platform/dbus/exported_object.hpp"
#include "platform/result.hpp"
#include "single_instance/guard.hpp"

namespace moravel::single_instance {

// Calls arrive on the main context that is the thread default of the calling thread.
Result<platform::dbus::ExportedObject> serve(const platform::dbus::Connection& bus, const std::string& path,
                                             OnSecondLaunch on_second_launch);

}  // namespace moravel::single_instance
