#include "lib/run.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture.hpp"
#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "lib/main_window.hpp"
#include "lib/startup_timeline.hpp"
#include "logging/log.hpp"
#include "logging/logger.hpp"
#include "menu/menu.hpp"
#include "notifications/notification_service.hpp"
#include "platform/application.hpp"
#include "platform/fatal.hpp"
#include "platform/opener.hpp"
#include "platform/url.hpp"
#include "platform/worker_runtime.hpp"
#include "single_instance/activation_token.hpp"
#include "single_instance/guard.hpp"
#include "update/update_check.hpp"
#include "update/updater_setup.hpp"
#include "updater/package_kind.hpp"
#include "window_state/store.hpp"

namespace moravel {
namespace {

[[noreturn]] void fail_build(const std::string& error) { platform::fatal_stop("failed to build Moravel: " + error); }

// A later launch of the shell brings the running window forward, with the launch's activation
// token where it brought one. What it was started with is received and ignored: a second launch
// never opens anything.
void on_second_launch(const platform::AppHandle& app, std::vector<std::string> argv, const std::string& /*cwd*/) {
  show_main_window(app, single_instance::split_activation_token(std::move(argv)).activation_token);
}

// The first service, so that a second launch hands over and leaves with status 0 before the
// logger or any window exists. Without a usable session bus the shell simply runs unguarded.
void register_single_instance(platform::Application& application) {
  const platform::AppHandle app = application.handle();
  auto guard = single_instance::Guard::claim(
      build_config().app_id, app.launch().argv,
      [app](std::vector<std::string> argv, std::string cwd) { on_second_launch(app, std::move(argv), cwd); });
  if (guard->outcome() == single_instance::Claim::HandedOver) {
    // Nothing has been registered yet, so there is no exit work to run.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  application.add_service<single_instance::Guard>(guard, [](single_instance::Guard& owner) { owner.release(); });
}

// The last service: reads the state file now and writes it at the final exit, before the guard
// gives its name back.
void register_window_state(platform::Application& application) {
  application.add_service<window_state::WindowStateStore>(
      window_state::WindowStateStore::start(build_config().app_id),
      [](window_state::WindowStateStore& store) { store.save_window_states(); });
}

void register_logger(platform::Application& application) {
  const BuildConfig& config = build_config();
  auto path = log::log_file_path(config.app_id, config.product_name);
  if (!path) fail_build(path.error().message);
  auto logger = log::Logger::install(*path);
  if (!logger) fail_build(logger.error().message);
  application.add_service(std::shared_ptr<log::Logger>(std::move(logger).value()));
}

// A non-https endpoint or a missing key stops start-up: a shell that cannot update safely
// does not run.
void register_updater(platform::Application& application) {
  auto config = updater_config_from(build_config());
  if (!config) fail_build(config.error().message);
  application.add_service(std::make_shared<updater::UpdaterConfig>(std::move(config).value()));
}

// What the page's first load does not need waits until it has finished or failed, and never
// more than a few seconds after the page was requested (an app server may never answer): loading
// the dictionaries, registering the capture shortcut and starting the update check would
// otherwise hold up the page's requests, which this process mediates.
void after_first_load(const platform::AppHandle& app) {
  start_spell_checking(app);
  startup_mark("spelling dictionaries");
  register_capture_shortcut(app);
  startup_mark("shortcut grab");
  start_update_check(app, false);
  startup_mark("update check started");
}

// The setup step, once, when the loop starts. The window requests the page before it is shown;
// the menu fills its bar in the same turn of the loop, so the first frame has both the bar and
// the restored geometry.
Result<void> setup(const platform::AppHandle& app) {
  startup_mark("gtk init");
  if (auto window = build_main_window(app, [app] { after_first_load(app); }); !window) return window;
  if (auto menu = build_menu(app); !menu) return menu;
  if (auto handler = install_menu_command_handler(app); !handler) return handler;
  startup_mark("menu");
  return {};
}

// The loop wanting to end on its own (a termination signal) becomes a quit with a flush; an
// exit that carries a status is the end of a flush and goes through.
void on_run_event(const platform::AppHandle& app, platform::ExitRequest& request) {
  if (request.code) return;
  request.prevent();
  request_quit(app);
}

}  // namespace

void register_workers(platform::Application& application) {
  auto log_escape = [](std::string_view what) { log::error(log::target::lib, "a background task failed: {}", what); };
  application.add_service(std::make_shared<platform::WorkerRuntime>(4, log_escape));
  // At the final exit, update work is stopped and waited for: nothing of the network stack may
  // still run on a worker while the process tears down.
  application.add_service<UpdateRuntime>(std::make_shared<UpdateRuntime>(2, log_escape), [](UpdateRuntime& runtime) {
    if (!runtime.shut_down(update_shutdown_limit)) {
      log::warn(log::target::update, "update work still running at exit: not waited for after {} ms",
                update_shutdown_limit.count());
    }
  });
}

void run(int argc, char** argv) {
  // A write to a pipe nobody reads any more (standard output piped into a closed reader) must
  // fail with EPIPE like any failed write, which the logger reports and survives, instead of
  // killing the shell before its flush and its window-state save. Programs the shell starts get
  // the default action back (the updater's spawns reset it).
  std::signal(SIGPIPE, SIG_IGN);
  if (!platform::Url::parse(build_config().app_url)) platform::fatal_stop("the app URL is a valid absolute URL");
  platform::Application application(platform::LaunchInfo::capture(argc, argv, updater::current_package_kind()),
                                    std::string(build_config().app_id));
  register_single_instance(application);
  register_logger(application);
  startup_mark("single instance and logger");
  application.add_service<platform::Opener>(std::make_shared<platform::DesktopOpener>());
  application.add_service(notifications::make_notification_service(application.handle(), build_config().product_name));
  register_updater(application);
  register_workers(application);
  register_window_state(application);
  startup_mark("services");
  application.run(setup, on_run_event);
}

}  // namespace moravel
