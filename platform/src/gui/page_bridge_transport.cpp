/*
 * Connects page JavaScript to a native handler through WebKit script messages with replies.
 * Installing the transport connects the handler to its named message signal, registers the name in
 * the given script world, and adds the relay and page scripts, which are injected at document
 * start in every frame. Each message is read into a BridgeMessage and handed to the handler, and
 * its optional answer is returned as a string. ReplaceablePageScript keeps one injected script
 * that it can swap.
 */
#include "platform/page_bridge_transport.hpp"

#include <fmt/format.h>

#include "platform/signal.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

using UserScriptPtr = Unique<WebKitUserScript, webkit_user_script_unref>;
using JSCValuePtr = GObjectPtr<JSCValue>;

// A string property of the message, byte for byte (a JavaScript string may hold NUL).
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  // A property that is absent or not a string yields nullopt.
  JSCValuePtr value(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  Unique<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(value.get()));
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The size, not a terminator, bounds the copy. If the data pointer is null, an empty string is
  // built instead.
  return std::string(data != nullptr ? data : "", size);
}

// True only for the boolean true.
bool true_property(JSCValue* message, const char* name) {
  JSCValuePtr value(jsc_value_object_get_property(message, name));
  return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get()) != FALSE;
}

std::optional<BridgeMessage> read_message(JSCValue* message) {
  if (message == nullptr || !jsc_value_is_object(message)) return std::nullopt;
  auto origin = string_property(message, "origin");
  auto command = string_property(message, "command");
  auto args = string_property(message, "args");
  // origin, command and args must all be strings. key is optional, and activated is false unless
  // it is the boolean true.
  if (!origin || !command || !args) return std::nullopt;
  return BridgeMessage{string_property(message, "key"), std::move(*origin), std::move(*command), std::move(*args),
                       true_property(message, "activated")};
}

gboolean on_script_message(const BridgeMessageHandler& on_message, JSCValue* message,
                           WebKitScriptMessageReply* reply) noexcept {
  std::optional<std::string> answer;
  try {
    // A message the relay could not have sent is treated like a call without a key.
    auto call = read_message(message);
    answer = on_message(call ? *call : BridgeMessage{});
  } catch (...) {
    // The relay rejects the page's call with this; a call must never wait for good.
    webkit_script_message_reply_return_error_message(reply, "the shell could not answer this call");
    // The error reply settles the call, so TRUE marks the message as handled.
    return TRUE;
  }
  // Returning without a reply (a call dropped for its key, which the relay never sends) settles
  // the sender's promise with `undefined`.
  if (answer) {
    // The answer goes back as bytes so that any NULs in it survive. The new string is made in the
    // message's own JavaScript context.
    JSCValuePtr text(jsc_value_new_string_from_bytes(
        jsc_value_get_context(message),
        Unique<GBytes, g_bytes_unref>(g_bytes_new(answer->data(), answer->size())).get()));
    webkit_script_message_reply_return_value(reply, text.get());
  }
  return TRUE;
}

// A null world puts the script in the default world; otherwise it goes into the named script
// world.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  UserScriptPtr script(world != nullptr
                           ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                              nullptr, nullptr)
                           : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

WebKitUserContentManager* content_manager(WebViewWindow& window) {
  return webkit_web_view_get_user_content_manager(window.native().web_view);
}

}  // namespace

Result<void> install_page_bridge_transport(WebViewWindow& window, PageBridgeTransportOptions options) {
  WebKitUserContentManager* manager = content_manager(window);
  // The signal detail limits the connection to messages sent under this handler name, for example
  // "script-message-with-reply-received::bridge" for the name "bridge".
  const std::string signal = fmt::format("script-message-with-reply-received::{}", options.handler_name);
  // The handler lives as long as the content manager, which the web view owns.
  connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
      manager, signal.c_str(),
      [on_message = std::move(options.on_message)](WebKitUserContentManager*, JSCValue* message,
                                                   WebKitScriptMessageReply* reply) {
        return on_script_message(on_message, message, reply);
      });
  // A false return means the name is already registered in that world.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, options.handler_name.c_str(),
                                                                              options.world.c_str())) {
    return fail(fmt::format("the message handler {} is already registered", options.handler_name));
  }
  // The relay goes into the world where the handler was registered, so it can post to it. Page
  // scripts go into the default world.
  add_script(manager, options.relay_script, options.world.c_str());
  for (const std::string& source : options.page_scripts) add_script(manager, source, nullptr);
  return {};
}

// script holds the one currently added script, which replace needs in order to remove it again.
struct ReplaceablePageScript::State {
  WebViewWindow* window = nullptr;
  UserScriptPtr script;
};

// The script is added at once through replace, which finds no earlier script to remove.
ReplaceablePageScript::ReplaceablePageScript(WebViewWindow& window, const std::string& source)
    : state_(std::make_unique<State>()) {
  state_->window = &window;
  replace(source);
}

ReplaceablePageScript::~ReplaceablePageScript() = default;

void ReplaceablePageScript::replace(const std::string& source) {
  WebKitUserContentManager* manager = content_manager(*state_->window);
  // Removing the old script first keeps at most one version injected. Because user scripts run at
  // document start, the new one takes effect on documents loaded afterwards.
  if (state_->script) webkit_user_content_manager_remove_script(manager, state_->script.get());
  state_->script.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, state_->script.get());
}

}  // namespace moravel::platform
