#include "platform/color_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";

using VariantPtr = GHandle<GVariant, g_variant_unref>;

// Read wraps the value in one more variant than the signal does; peel them all.
VariantPtr unwrap(GVariant* value) {
  VariantPtr current(g_variant_ref(value));
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) current.reset(g_variant_get_variant(current.get()));
  return current;
}

// The setting: 0 no preference, 1 prefer dark, 2 prefer light. WebKit follows GTK's
// dark-theme preference for prefers-color-scheme.
void apply(GVariant* value) {
  VariantPtr scheme = unwrap(value);
  if (!g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32)) return;
  const gboolean dark = g_variant_get_uint32(scheme.get()) == 1 ? TRUE : FALSE;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) noexcept {
  // Anyone on the bus can send a signal by this name, with any body: GDBus checks neither the
  // sender's right to it nor its signature. A body of another shape is ignored.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* raw_value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw_value);
  VariantPtr value(raw_value);
  if (std::strcmp(name_space, appearance) == 0 && std::strcmp(key, color_scheme_key) == 0) apply(value.get());
}

void on_read(GObject* source, GAsyncResult* result, gpointer) noexcept {
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  // No portal: WebKit keeps following the GTK theme by itself.
  // GDBus has checked the reply against the "(v)" asked for; checked again here, as everywhere
  // a D-Bus body is read.
  if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)"))) return;
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  apply(value.get());
}

void on_bus(GObject*, GAsyncResult* result, gpointer) noexcept {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw_error);
  GErrorPtr error(raw_error);
  if (bus == nullptr) return;
  // The connection stays for the life of the process, with the subscription on it.
  g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged", portal_path, appearance,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                         g_variant_new("(ss)", appearance, color_scheme_key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_read, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr); }

}  // namespace moravel::platform
