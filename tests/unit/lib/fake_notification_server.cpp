/*
 * Runs a notification server on a thread of its own. That thread connects to the session bus,
 * exports the Notifications interface, asks for the well-known name and reports success or the
 * reason for failure through a promise; then it serves calls on its own main loop. The constructor
 * blocks until that report arrives. Notify calls hand their summary to the callback on the server
 * thread. The destructor stops the loop from inside its context, joins the thread, and only then
 * releases the loop and context.
 */
#include "fake_notification_server.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <future>

#include "platform/gobject_ptr.hpp"

namespace moravel::testing {
namespace {

// Declares only Notify, with eight inputs and one uint output; the summary is the fourth input, at
// index 3.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // Any other method gets an UnknownMethod error, so the caller fails instead of waiting for a
  // reply.
  if (g_strcmp0(method, "Notify") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  const gchar* summary = nullptr;
  // "&s" borrows the string from parameters, so summary is valid only during this call; the
  // callback receives it as a new std::string.
  g_variant_get_child(parameters, 3, "&s", &summary);
  (*static_cast<FakeNotificationServer::OnNotify*>(data))(summary);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
}

}  // namespace

FakeNotificationServer::FakeNotificationServer(OnNotify on_notify) : on_notify_(std::move(on_notify)) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // With no bus address, no loop or thread is made, so the destructor has nothing to stop or join.
  if (address == nullptr) {
    failure_ = "no session bus address";
    return;
  }
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<std::string> ready;
  auto started = ready.get_future();
  // The address is copied into the lambda because a later setenv may invalidate the getenv
  // pointer; ready is moved in so only the thread sets it.
  thread_ = std::thread([this, address = std::string(address), ready = std::move(ready)]() mutable {
    // Pushing the context ties the connection and its incoming calls to this thread's loop instead
    // of the global default context.
    g_main_context_push_thread_default(context_);
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    GHandle<GDBusNodeInfo, g_dbus_node_info_unref> node(g_dbus_node_info_new_for_xml(introspection, nullptr));
    guint registration = 0;
    if (connection) {
      const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
      // &on_notify_ is the user data given to on_method_call, so the object must outlive the
      // registration; the destructor ensures this by joining the thread first.
      registration = g_dbus_connection_register_object(connection.get(), "/org/freedesktop/Notifications",
                                                       node->interfaces[0], &vtable, &on_notify_, nullptr, nullptr);
      // Flag 4 is the bus's do-not-queue request, and a reply of 1 means primary owner; any other
      // reply, or an error, is reported as not granted.
      GHandle<GVariant, g_variant_unref> owned(g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, &raw_error));
      error.reset(raw_error);
      guint32 answer = 0;
      if (owned) g_variant_get(owned.get(), "(u)", &answer);
      ready.set_value(answer == 1 ? "" : "the notification name was not granted");
    } else {
      ready.set_value(error ? error->message : "no connection");
    }
    // The loop runs only after a successful registration; otherwise the thread pops its context
    // and ends at once.
    if (registration != 0) {
      g_main_loop_run(loop_);
      g_dbus_connection_unregister_object(connection.get(), registration);
      g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    }
    g_main_context_pop_thread_default(context_);
  });
  // Blocks until the thread has reported, so failure() is final once the constructor returns.
  failure_ = started.get();
}

FakeNotificationServer::~FakeNotificationServer() {
  if (loop_ != nullptr) {
    // Through the loop's own context: a quit sent before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
  }
  // Joined before the unrefs, because the thread uses loop_ and context_ until it pops the
  // context.
  if (thread_.joinable()) thread_.join();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (context_ != nullptr) g_main_context_unref(context_);
}

}  // namespace moravel::testing
