#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {

Result<void> DesktopOpener::open_url(const std::string& url) {
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "no default handler", error ? error->code : 0);
  }
  return {};
}

}  // namespace moravel::platform
