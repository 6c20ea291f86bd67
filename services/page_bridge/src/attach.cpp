#include "page_bridge/attach.hpp"

#include <memory>
#include <utility>

#include "page_bridge/builtin_commands.hpp"
#include "page_bridge/dispatcher.hpp"
#include "page_bridge/page_scripts.hpp"
#include "page_bridge/url_pattern.hpp"
#include "platform/page_bridge_transport.hpp"
#include "platform/page_zoom.hpp"
#include "platform/web_inspector.hpp"
#include "platform/web_view_window.hpp"

namespace moravel::page_bridge {
namespace {

constexpr const char* bridge_world = "moravel-bridge";
constexpr const char* bridge_handler = "moravelBridge";

std::string reply_text(const Answer& answer) {
  nlohmann::json reply = answer ? nlohmann::json{{"ok", true}, {"value", *answer}}
                                : nlohmann::json{{"ok", false}, {"error", answer.error().message}};
  // Command names and URLs come from the page and need not be valid UTF-8 by the time they
  // reach an error text; replace what is not rather than fail the answer.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_window_commands(Dispatcher& dispatcher, platform::WebViewWindow& window) {
  platform::WebViewWindow* target = &window;
  dispatcher.add_command(std::string(command::toggle_devtools),
                         toggle_inspector_handler([target] { platform::toggle_web_inspector(*target); }));
  // Documents count their zoom steps from the level the view has when they start, so the zoom
  // script is rewritten whenever the level changes.
  auto zoom_script =
      std::make_shared<platform::ReplaceablePageScript>(window, zoom_keys_script(platform::page_zoom(window)));
  dispatcher.add_command(std::string(command::set_zoom), set_zoom_handler([target, zoom_script](double level) {
                           platform::set_page_zoom(*target, level);
                           zoom_script->replace(zoom_keys_script(level));
                         }));
}

}  // namespace

Result<void> attach_page_bridge(platform::WebViewWindow& window, std::string_view app_url,
                                std::vector<BridgeFeature> features, OpenUrl open_url) {
  auto key = MORAVEL_TRY(BridgeKey::generate());
  auto table = MORAVEL_TRY(app_permission_table(app_url));
  auto dispatcher = std::make_shared<Dispatcher>(std::move(key), std::move(table));

  platform::PageBridgeTransportOptions transport;
  transport.world = bridge_world;
  transport.handler_name = bridge_handler;
  transport.relay_script = bridge_relay_script(dispatcher->key(), bridge_handler);
  transport.page_scripts.push_back(bridge_core_script(window.label()));
  const std::string label = window.label();
  // Before the page scripts are built: the link script asks whether open_url reaches it.
  dispatcher->add_command(std::string(command::open_url), open_url_handler(std::move(open_url)));
  for (BridgeFeature& feature : features) {
    for (auto& [name, handler] : feature.commands) dispatcher->add_command(std::move(name), std::move(handler));
  }
  // The table only admits the app URL's own origin, so that is the one origin worth telling.
  const PageScriptContext context{
      .app_origin = UrlParts::parse(app_url).value_or(UrlParts{}).origin(),
      .allows = [dispatcher, label](std::string_view command,
                                    std::string_view origin) { return dispatcher->allows(command, label, origin); },
  };
  for (BridgeFeature& feature : features) {
    for (const PageScriptBuilder& script : feature.page_scripts) transport.page_scripts.push_back(script(context));
  }
  const bool app_opens = context.allows(command::open_url, context.app_origin);
  transport.page_scripts.push_back(link_opening_script(app_opens ? context.app_origin : std::string()));
  transport.page_scripts.push_back(dialog_script());
  transport.page_scripts.push_back(inspector_key_script());
  transport.on_message = [dispatcher, label](const platform::BridgeMessage& message) -> std::optional<std::string> {
    const CommandCall call{message.command, message.args_json,      label, label, message.origin,
                           message.key,     message.user_activation};
    auto answer = dispatcher->handle(call);
    if (!answer) return std::nullopt;
    return reply_text(*answer);
  };
  if (auto installed = platform::install_page_bridge_transport(window, std::move(transport)); !installed) {
    return installed;
  }
  // Added last: the zoom script is replaced while the shell runs and goes to the end each time.
  add_window_commands(*dispatcher, window);
  return {};
}

}  // namespace moravel::page_bridge
