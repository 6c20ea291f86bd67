#pragma once
// A global shortcut through the desktop portal, for sessions where no program may grab keys on
// the display (Wayland): a GlobalShortcuts session on the session bus that holds one shortcut.
// The desktop may ask the user to confirm the binding, so the outcome comes later, on the GUI
// thread, and nothing here ever waits for the user.
#include <functional>
#include <memory>
#include <string>

#include "platform/result.hpp"

namespace moravel::platform::portal {

struct ShortcutRequest {
  std::string app_id;             // registered with the portal's host registry where it has one
  std::string id;                 // ours, reported back by Activated; names the session too
  std::string description;        // shown to the user by the desktop
  std::string preferred_trigger;  // in the portal's syntax, see portal_trigger()
};

class GlobalShortcutsSession {
 public:
  // Runs on the GUI thread for each activation of our shortcut in our session, with the
  // activation token the portal passed along ("" when none). Unchecked: the caller decides
  // whether the token is fit to hand to the toolkit.
  using Activated = std::function<void(const std::string& activation_token)>;
  // Runs once on the GUI thread: bound, or why not (no portal, a refusal, an answer without it).
  using Outcome = std::function<void(Result<void> bound)>;
  // Runs on the GUI thread when the portal offers a host registry and refuses our application
  // id; the session goes on without it.
  using NotRegistered = std::function<void(const Error& why)>;

  // Creates the session with the shortcut and asks the desktop to bind it unless the desktop
  // already lists it; returns at once. GUI thread. The session lives until close() or the end of
  // the process.
  static std::shared_ptr<GlobalShortcutsSession> start(ShortcutRequest shortcut, Activated activated, Outcome outcome,
                                                       NotRegistered not_registered = {});

  // Closes the portal session if one was created, and stops listening. Waits a short while for
  // the portal's answer. A second call does nothing. GUI thread.
  void close() noexcept;

  ~GlobalShortcutsSession();
  GlobalShortcutsSession(const GlobalShortcutsSession&) = delete;
  GlobalShortcutsSession& operator=(const GlobalShortcutsSession&) = delete;

  struct State;

 private:
  explicit GlobalShortcutsSession(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace moravel::platform::portal
