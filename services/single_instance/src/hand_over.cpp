#include "hand_over.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/dbus/call.hpp"
#include "single_instance/guard.hpp"
#include "single_instance/names.hpp"

namespace moravel::single_instance {
namespace {

using namespace std::chrono_literals;

// The running shell answers as soon as its loop is free; a shell that does not answer in this
// time is stuck, and the new launch should not hang with it.
constexpr platform::dbus::CallOptions hand_over_call{.timeout = 25s, .auto_start = platform::dbus::AutoStart::No};

// D-Bus strings must be UTF-8; an argument that is not keeps its readable parts and gets U+FFFD
// in place of each bad sequence.
GVariant* argv_variant(const std::vector<std::string>& argv) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& arg : argv) {
    GCharPtr valid(g_utf8_make_valid(arg.c_str(), static_cast<gssize>(arg.size())));
    g_variant_builder_add(&builder, "s", valid.get());
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

std::string current_dir_text() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 1U << 20) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  if (!g_utf8_validate(buffer.data(), static_cast<gssize>(buffer.size()), nullptr)) return {};
  return buffer;
}

void hand_over(const std::string& bus_name, const std::string& object_path, const std::vector<std::string>& argv,
               const std::string& cwd) noexcept {
  auto connection = platform::dbus::Connection::open_private_session();
  if (!connection) return;
  (void)platform::dbus::call(*connection,
                             {bus_name, object_path, std::string(interface_name), std::string(method_name)},
                             g_variant_new("(@ass)", argv_variant(argv), cwd.c_str()), "()", hand_over_call);
}

}  // namespace moravel::single_instance
