#pragma once
// The global-shortcut service: key combinations grabbed on the whole X display, so that they
// fire whichever application has the focus. It talks to the display over a connection of its
// own, on a thread of its own, and never touches the toolkit.
#include <functional>
#include <memory>
#include <string>

#include "platform/menu_accelerator.hpp"
#include "platform/result.hpp"

namespace moravel::platform {

enum class ShortcutState { Pressed, Released };

class GlobalShortcutService {
 public:
  // Runs on the service's thread, one event at a time.
  using Handler = std::function<void(const Accelerator& shortcut, ShortcutState state)>;

  // The application's service, on the display the GUI uses. Installed once, on the GUI thread;
  // it then lives as long as the process, and so do its grabs.
  static Result<std::shared_ptr<GlobalShortcutService>> install(Handler handler);

  // A service of its own on `display_name` (empty: $DISPLAY). Destroying it stops its thread
  // and releases its grabs; its own handler must not be the one to destroy it.
  static Result<std::unique_ptr<GlobalShortcutService>> open(const std::string& display_name, Handler handler);

  // Grabs the combination on the whole display whatever the state of Num Lock and Caps Lock,
  // and waits for the display's answer. Fails when another client already holds it. Call it
  // from the GUI thread (or any thread that is not inside a toolkit error trap).
  Result<void> register_shortcut(const Accelerator& shortcut);

  ~GlobalShortcutService();
  GlobalShortcutService(const GlobalShortcutService&) = delete;
  GlobalShortcutService& operator=(const GlobalShortcutService&) = delete;

  class Listener;

 private:
  explicit GlobalShortcutService(std::unique_ptr<Listener> listener);
  std::unique_ptr<Listener> listener_;
};

}  // namespace moravel::platform
