#include "capture/capture.hpp"
#include "logging/log.hpp"

namespace moravel {
namespace {

void warn_not_registered(const Error& error) {
  log::warn(log::target::capture, "could not register the capture shortcut {}: {}", capture_shortcut, error.message);
}

}  // namespace

void register_capture_shortcut(const platform::AppHandle& app) {
  auto service = platform::GlobalShortcutService::install(
      [app](const platform::Accelerator& shortcut, platform::ShortcutState state) {
        on_capture_shortcut(app, shortcut, state);
      });
  if (!service) return warn_not_registered(service.error());
  auto shortcut = platform::parse_accelerator(capture_shortcut);
  if (!shortcut) return warn_not_registered(shortcut.error());
  // The service keeps the grab for the life of the process; nothing ever releases it.
  if (auto registered = (*service)->register_shortcut(*shortcut); !registered) warn_not_registered(registered.error());
}

void on_capture_shortcut(const platform::AppHandle& app, const platform::Accelerator&, platform::ShortcutState state) {
  // The capture shortcut is the only one registered, so which one fired does not matter.
  if (state == platform::ShortcutState::Released) return;
  open_capture(app);
}

}  // namespace moravel
