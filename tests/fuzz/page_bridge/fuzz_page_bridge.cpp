// Fuzzes the dispatcher with the shell's own permission table and command decoders. Every call
// must end in one of the documented forms, and the answer must serialise for the page.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notifications/notification_commands.hpp"
#include "page_bridge/arguments.hpp"
#include "page_bridge/builtin_commands.hpp"
#include "page_bridge/dispatcher.hpp"

using namespace moravel;
using namespace moravel::page_bridge;

namespace {

// The one correct key for the dispatcher. The log sink below checks that this text never appears
// in a logged line.
constexpr std::string_view key_text = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Besides the real commands, the list holds near misses: an unregistered plugin command, a name
// without the plugin prefix, one with a trailing space, a bare prefix and an empty name. These
// reach the not-found and not-allowed paths as well as the handlers.
constexpr std::array<std::string_view, 12> known_commands{command::is_permission_granted,
                                                          command::notify,
                                                          command::request_permission,
                                                          command::open_url,
                                                          command::toggle_devtools,
                                                          command::set_zoom,
                                                          "plugin:dialog|confirm",
                                                          "plugin:window|close",
                                                          "open_url",
                                                          "plugin:opener|open_url ",
                                                          "plugin:",
                                                          ""};

// The first origin is the one the permission table is built for. The others differ from it by
// path, scheme, subdomain, port, a missing port, "null", or case and a leading zero.
constexpr std::array<std::string_view, 8> known_origins{"https://localhost:8443",
                                                        "https://localhost:8443/path?q#f",
                                                        "http://localhost:8443",
                                                        "https://sub.localhost:8443",
                                                        "https://localhost:8445",
                                                        "https://localhost",
                                                        "null",
                                                        "HTTPS://LOCALHOST:08443"};

// __builtin_trap stops the process even when NDEBUG is set, unlike assert, so the fuzzer always
// records a failing input as a crash.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The error texts the page can get, by the command that was called.
bool documented_error(const std::string& message, const CommandCall& call, bool allowed) {
  // Not-allowed is only acceptable for a plugin command the table rejected, and not-found only for
  // a name without the plugin prefix. Every other error needs a permitted call: either an
  // argument-decoding error that names the short command, or one of open_url's two handler
  // messages.
  if (message == not_allowed_text(call.command)) return !allowed && starts_with(call.command, "plugin:");
  if (message == not_found_text(call.command)) return !starts_with(call.command, "plugin:");
  if (!allowed) return false;
  const std::string invalid_prefix = "invalid args `";
  const std::string for_command =
      std::string("` for command `") + std::string(short_command_name(call.command)) + "`: ";
  if (starts_with(message, invalid_prefix) && message.find(for_command) != std::string::npos) return true;
  if (call.command == command::open_url) {
    return starts_with(message, "Not allowed to open url ") || starts_with(message, "Failed to open url ");
  }
  return false;
}

Dispatcher make_dispatcher() {
  auto table = app_permission_table("https://localhost:8443");
  check(table.has_value());
  // The sink receives every line the dispatcher logs and checks that none of them holds the key.
  Dispatcher dispatcher(BridgeKey::from_text(std::string(key_text)), std::move(table).value(),
                        [](std::string_view line) { check(line.find(key_text) == std::string_view::npos); });
  dispatcher.add_command(std::string(command::open_url),
                         open_url_handler([](const std::string& url, bool) -> Result<void> {
                           if (url.size() % 7 == 3) return fail("the handler failed");
                           return {};
                         }));
  dispatcher.add_command(std::string(command::toggle_devtools), toggle_inspector_handler([] {}));
  dispatcher.add_command(std::string(command::set_zoom),
                         set_zoom_handler([](double level) { check(level >= min_zoom && level <= max_zoom); }));
  // Static, so it outlives the handlers registered below, which capture nothing and refer to it by
  // name. Its sink checks every notification it would show: no replaced id, an expiry of -1, no
  // actions and at most one string hint.
  static const notifications::NotificationCommands notifications("moravel", "Moravel",
                                                                 [](platform::DesktopNotification made) {
                                                                   check(made.replaces_id == 0);
                                                                   check(made.expire_timeout == -1);
                                                                   check(made.actions.empty());
                                                                   check(made.string_hints.size() <= 1);
                                                                 });
  dispatcher.add_command(std::string(command::is_permission_granted),
                         [](const Invocation& call) { return notifications.is_permission_granted(call); });
  dispatcher.add_command(std::string(command::request_permission),
                         [](const Invocation& call) { return notifications.request_permission(call); });
  dispatcher.add_command(std::string(command::notify),
                         [](const Invocation& call) { return notifications.notify(call); });
  return dispatcher;
}

// The input is five fields separated by '\x01': command, origin, window, key, arguments. A
// command or origin of one byte picks a known one by index; a key field "K" is the right key,
// an empty one none at all. Seeds are therefore easy to write by hand.
CommandCall read_call(std::string_view input) {
  std::array<std::string_view, 5> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Only the first four separators split; the last field keeps any further '\x01' bytes. Missing
    // separators leave the later fields empty, so "a\x01b" gives "a", "b", "", "", "".
    const std::size_t cut = i + 1 < fields.size() ? input.find('\x01') : std::string_view::npos;
    fields[i] = input.substr(0, cut);
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  auto known = [](std::string_view field, const auto& choices) {
    // The byte picks by index modulo the list size: 0x0d, which is 13, picks command 13 % 12 = 1,
    // which is notify.
    return field.size() == 1 ? std::string(choices[static_cast<unsigned char>(field[0]) % choices.size()])
                             : std::string(field);
  };
  CommandCall call;
  call.command = known(fields[0], known_commands);
  call.origin = known(fields[1], known_origins);
  call.window_label = std::string(fields[2]);
  call.webview_label = call.window_label;
  // An empty field leaves the key unset, which tests a missing key apart from a wrong one.
  if (fields[3] == "K") {
    call.key = std::string(key_text);
  } else if (!fields[3].empty()) {
    call.key = std::string(fields[3]);
  }
  call.args_json = std::string(fields[4]);
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process, because libFuzzer calls this function over and over. The table is
  // built separately from the same origin and serves as the reference for whether a call is
  // allowed.
  static const Dispatcher dispatcher = make_dispatcher();
  static const PermissionTable table = app_permission_table("https://localhost:8443").value();
  const CommandCall call = read_call(std::string_view(reinterpret_cast<const char*>(data), size));

  const bool key_ok = call.key && *call.key == key_text;
  const bool allowed = table.find(call.command, call.window_label, call.origin) != nullptr;
  const auto answer = dispatcher.handle(call);
  // Without the right key the dispatcher must not answer at all, whatever the command, origin or
  // arguments.
  if (!key_ok) {
    check(!answer.has_value());
    return 0;
  }
  // With the right key every call gets an answer. A success requires the table's permission and
  // may only be null, true or "granted".
  check(answer.has_value());
  if (answer->has_value()) {
    check(allowed);
    const nlohmann::json& value = answer->value();
    check(value.is_null() || value == true || value == "granted");
  } else {
    check(documented_error(answer->error().message, call, allowed));
  }
  // The transport sends every answer to the page as JSON text; that must never fail.
  nlohmann::json reply{{"ok", answer->has_value()}, {"error", answer->has_value() ? "" : answer->error().message}};
  // The replace handler puts a substitute in place of invalid UTF-8 instead of throwing, so even
  // error messages that echo the fuzzer's bytes must still dump to text.
  check(!reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).empty());
  return 0;
}
