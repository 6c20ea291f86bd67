#include "platform/opener.hpp"

#include <gio/gio.h>

#include <string_view>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

// The desktop may have handlers for many schemes (games, remote shells, file shares); the shell
// hands it only web and mail links, whoever asks.
bool desktop_may_open(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());  // lower case, interned by GLib
  if (scheme == nullptr) return false;
  const std::string_view name(scheme);
  return name == "http" || name == "https" || name == "mailto";
}

}  // namespace

Result<void> DesktopOpener::open_url(const std::string& url) {
  if (!desktop_may_open(url)) return fail("the desktop is given only http, https and mailto links");
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "no default handler", error ? error->code : 0);
  }
  return {};
}

}  // namespace moravel::platform
