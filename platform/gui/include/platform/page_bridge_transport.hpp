#pragma once
// Carries calls from the documents of a window's web view to the shell and the answers back.
//
// Every frame of every document gets, at document start, a relay script in a script world of
// its own and the page scripts in the page's world. The relay alone can reach the message
// handler, so the page's world never sees what the relay adds to a call (the bridge key and
// the frame's origin as the frame's own document reports it). GUI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace moravel::platform {

class WebViewWindow;

struct BridgeMessage {
  std::optional<std::string> key;
  std::string origin;
  std::string command;
  std::string args_json;
  bool user_activation = false;  // the relay saw the document's transient user activation
};

// Returns the answer as JSON text, or nothing to leave the call unanswered. A handler that throws
// is answered with an error, so that the relay's call settles.
using BridgeMessageHandler = std::function<std::optional<std::string>(const BridgeMessage&)>;

struct PageBridgeTransportOptions {
  std::string world;         // name of the relay's script world
  std::string handler_name;  // message handler registered in that world only
  std::string relay_script;
  std::vector<std::string> page_scripts;  // page world, in this order
  BridgeMessageHandler on_message;
};

Result<void> install_page_bridge_transport(WebViewWindow& window, PageBridgeTransportOptions options);

// A page-world script whose text can change while the shell runs: documents that start later
// get the new text. Added after every script installed before it.
class ReplaceablePageScript {
 public:
  ReplaceablePageScript(WebViewWindow& window, const std::string& source);
  ~ReplaceablePageScript();
  ReplaceablePageScript(const ReplaceablePageScript&) = delete;
  ReplaceablePageScript& operator=(const ReplaceablePageScript&) = delete;

  void replace(const std::string& source);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace moravel::platform
