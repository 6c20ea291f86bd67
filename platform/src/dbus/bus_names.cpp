/*
 * Wraps the bus daemon's RequestName and ReleaseName methods over the synchronous call helper,
 * each with a short fixed timeout.
 */
#include "platform/dbus/bus_names.hpp"

#include "platform/dbus/call.hpp"

namespace moravel::platform::dbus {
namespace {

using namespace std::chrono_literals;

Method daemon_method(const char* name) {
  return Method{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", name};
}

// The daemon answers its own calls at once; anything slower means the bus is unusable.
constexpr CallOptions daemon_call{.timeout = 10s};

}  // namespace

Result<std::uint32_t> request_name(const Connection& bus, const std::string& name, std::uint32_t flags) {
  auto reply = call(bus, daemon_method("RequestName"), g_variant_new("(su)", name.c_str(), flags), "(u)", daemon_call);
  if (!reply) return Unexpected(std::move(reply).error());
  guint32 code = 0;
  // call has already checked the reply against "(u)", so this read cannot meet another shape. The
  // raw code is returned for the caller to interpret.
  g_variant_get(reply->get(), "(u)", &code);
  return std::uint32_t{code};
}

// The result is discarded: releasing is best effort and reports nothing.
void release_name(const Connection& bus, const std::string& name) noexcept {
  (void)call(bus, daemon_method("ReleaseName"), g_variant_new("(s)", name.c_str()), "(u)", daemon_call);
}

}  // namespace moravel::platform::dbus
