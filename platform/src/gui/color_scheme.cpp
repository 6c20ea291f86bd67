#include "platform/color_scheme.hpp"

#include <gtk/gtk.h>

#include <string_view>

#include "platform/dbus/call.hpp"
#include "platform/dbus/subscription.hpp"

namespace moravel::platform {
namespace {

using namespace std::chrono_literals;
using dbus::VariantPtr;

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr std::string_view appearance = "org.freedesktop.appearance";
constexpr std::string_view color_scheme_key = "color-scheme";

// Read wraps the value in one more variant than the signal does; peel them all.
VariantPtr unwrap(GVariant* value) {
  VariantPtr current(g_variant_ref(value));
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
    current.reset(g_variant_get_variant(current.get()));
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

// SettingChanged (s namespace, s key, v value), already of that type.
void on_setting_changed(const dbus::Signal& signal) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* raw_value = nullptr;
  g_variant_get(signal.body, "(&s&sv)", &name_space, &key, &raw_value);
  VariantPtr value(raw_value);
  if (name_space == appearance && key == color_scheme_key) apply(value.get());
}

// Listens for the life of the process.
dbus::Subscription& setting_changes() {
  static dbus::Subscription subscription;
  return subscription;
}

void follow_on(const dbus::Connection& bus) {
  setting_changes() = dbus::Subscription::subscribe(bus,
                                                    {.sender = portal_name,
                                                     .interface = settings_interface,
                                                     .member = "SettingChanged",
                                                     .path = portal_path,
                                                     .arg0 = std::string(appearance)},
                                                    "(ssv)", on_setting_changed);
  dbus::call_async(bus, {portal_name, portal_path, settings_interface, "Read"},
                   g_variant_new("(ss)", std::string(appearance).c_str(), std::string(color_scheme_key).c_str()), "(v)",
                   {.timeout = 5s}, [](Result<VariantPtr> reply) {
                     // No portal: WebKit keeps following the GTK theme by itself.
                     if (!reply) return;
                     VariantPtr value(g_variant_get_child_value(reply->get(), 0));
                     apply(value.get());
                   });
}

}  // namespace

void follow_desktop_color_scheme() {
  dbus::Connection::shared_session_async([](Result<dbus::Connection> bus) {
    if (bus) follow_on(*bus);
  });
}

}  // namespace moravel::platform
