/*
 * Runs the update check in the background: it fills in the ports of the generic flow in
 * run_update_check with the real updater, the dialogs and a restart. start_update_check needs an
 * UpdateRuntime registered with the app; it takes the product facts from the build config and
 * spawns the flow on that runtime. check_with_updater builds an Updater from the registered
 * UpdaterConfig and a context that carries the runtime's stop token. A found update keeps its
 * updater and update alive through shared pointers held by the install closure, so the
 * installation can run in a later spawn once the offer is accepted.
 */
#include "update/update_check.hpp"

#include <memory>
#include <string>

#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "logging/log.hpp"
#include "platform/dialogs.hpp"
#include "platform/package_kind.hpp"
#include "update/message_dialog.hpp"
#include "update/update_flow.hpp"
#include "update/update_texts.hpp"
#include "updater/updater.hpp"

namespace moravel {
namespace {

updater::UpdaterContext updater_context(const platform::AppHandle& app, std::stop_token stop) {
  updater::UpdaterContext context;
  context.stop = std::move(stop);
  context.current_version = std::string(build_config().version);
  context.package_kind = app.launch().package_kind;
  // Running as an AppImage, the update replaces that file; otherwise the executable itself.
  context.extract_path = platform::honoured_appimage(app.launch().appimage, app.launch().package_kind);
  return context;
}

// A missing UpdaterConfig, or a failed build or check, returns an error. An empty optional means
// there is no update. The closure shares ownership of both updater and update, so the install
// stays valid after this function returns.
Result<std::optional<FoundUpdate>> check_with_updater(const platform::AppHandle& app, std::stop_token stop) {
  const auto config = app.service<updater::UpdaterConfig>();
  if (!config) return fail("the updater is not configured");
  auto built = MORAVEL_TRY(updater::Updater::build(*config, updater_context(app, std::move(stop))));
  auto updater = std::make_shared<const updater::Updater>(std::move(built));
  auto found = MORAVEL_TRY(updater->check());
  if (!found) return std::optional<FoundUpdate>();
  auto update = std::make_shared<const updater::AvailableUpdate>(std::move(*found));
  return std::optional<FoundUpdate>(FoundUpdate{update->version, update->notes,
                                                [updater, update] { return updater->download_and_install(*update); },
                                                updater->extract_path()});
}

std::shared_ptr<const UpdatePorts> real_ports(const platform::AppHandle& app, std::shared_ptr<UpdateRuntime> runtime) {
  auto ports = std::make_shared<UpdatePorts>();
  // The stop token is taken when the ports are made, so a shutdown requested later can still
  // cancel a check already running.
  ports->check = [app, stop = runtime->stop_token()] { return check_with_updater(app, stop); };
  ports->show_message = [app](std::string title, std::string text, MessageKind kind) {
    show_message_dialog(app, std::move(title), std::move(text), kind);
  };
  ports->show_offer = [](std::string title, std::string text, std::function<void(bool)> answered) {
    platform::show_message_dialog_async({std::move(title), std::move(text), platform::MessageType::Info,
                                         std::make_pair(std::string(install_button), std::string(later_button))},
                                        std::move(answered));
  };
  // The runtime lives as long as the application; the ports never outlive a check.
  ports->spawn = [runtime](std::function<void()> work) { runtime->spawn(std::move(work)); };
  // The restart starts the file the installation replaced; it comes only after the
  // installation has returned.
  ports->restart_after_flush = [app](const std::filesystem::path& program) {
    request_quit_then(app, [app, program] { app.restart_from(program); });
  };
  return ports;
}

}  // namespace

// Requesting the stop before waiting lets running checks and installs see the cancellation through
// their context. The result is whatever stop reports after waiting at most limit.
bool UpdateRuntime::shut_down(std::chrono::milliseconds limit) noexcept {
  stop_.request_stop();
  return stop(limit);
}

void start_update_check(const platform::AppHandle& app, bool user_requested) {
  auto runtime = app.service<UpdateRuntime>();
  // With no runtime there is no check at all: the failure is only logged, and no dialog appears
  // even when the user asked.
  if (!runtime) {
    log::error(log::target::update, "update check failed: {}", "no background runtime is registered");
    return;
  }
  const BuildConfig& config = build_config();
  UpdateFacts facts{std::string(config.product_name), std::string(config.version), std::string(config.website_host)};
  // The ports are built here on the calling thread. The spawned work only runs the flow, which
  // owns the ports through the shared pointer.
  runtime->spawn([ports = real_ports(app, runtime), facts = std::move(facts), user_requested] {
    run_update_check(ports, facts, user_requested);
  });
}

}  // namespace moravel
