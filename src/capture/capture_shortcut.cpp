#include <memory>

#include "capture/capture.hpp"
#include "lib/build_config.hpp"
#include "logging/log.hpp"
#include "platform/portal/global_shortcuts.hpp"
#include "platform/portal/shortcut_trigger.hpp"

namespace moravel {
namespace {

// Shown by the desktop beside the shortcut where it lists or confirms bindings.
constexpr const char* portal_description = "Capture a thought";

void warn_not_registered(const Error& error) {
  log::warn(log::target::capture, "could not register the capture shortcut {}: {}", capture_shortcut, error.message);
}

// The portal's session stays open until the final exit; the desktop forgets the binding's
// activations (not the user's choice of keys) when it closes.
void bind_through_portal(const platform::AppHandle& app, const platform::Accelerator& shortcut) {
  auto session = platform::portal::GlobalShortcutsSession::start(
      {std::string(build_config().app_id), std::string(portal_shortcut_id), portal_description,
       platform::portal::portal_trigger(shortcut)},
      [app](const std::string& activation_token) { open_capture(app, activation_token); },
      [](Result<void> bound) {
        if (!bound) warn_not_registered(bound.error());
      },
      [](const Error& why) {
        log::warn(log::target::capture, "could not register the application id with the desktop portal: {}",
                  why.message);
      });
  app.at_exit([session] { session->close(); });
}

}  // namespace

ShortcutBackend shortcut_backend_for(platform::DisplayKind display) {
  // Under a Wayland compositor a grab on the X display (XWayland) would fire only while some
  // X11 window has the focus; only the desktop can offer a shortcut that is truly global.
  return display == platform::DisplayKind::Wayland ? ShortcutBackend::Portal : ShortcutBackend::DisplayGrab;
}

void register_capture_shortcut(const platform::AppHandle& app) {
  const ShortcutBackend backend = shortcut_backend_for(platform::display_kind());
  if (backend == ShortcutBackend::DisplayGrab) {
    // As ever on X11: the service first, so that its failure is the one reported.
    auto service = platform::GlobalShortcutService::install(
        [app](const platform::Accelerator& shortcut, platform::ShortcutState state) {
          on_capture_shortcut(app, shortcut, state);
        });
    if (!service) return warn_not_registered(service.error());
    auto shortcut = platform::parse_accelerator(capture_shortcut);
    if (!shortcut) return warn_not_registered(shortcut.error());
    if (auto registered = (*service)->register_shortcut(*shortcut); !registered) {
      warn_not_registered(registered.error());
    }
    return;
  }
  auto shortcut = platform::parse_accelerator(capture_shortcut);
  if (!shortcut) return warn_not_registered(shortcut.error());
  bind_through_portal(app, *shortcut);
}

void on_capture_shortcut(const platform::AppHandle& app, const platform::Accelerator&, platform::ShortcutState state) {
  // The capture shortcut is the only one registered, so which one fired does not matter.
  if (state == platform::ShortcutState::Released) return;
  open_capture(app);
}

}  // namespace moravel
