/*
 * Runs the GTK application. It captures launch details, keeps shared state in an AppState reached
 * through AppHandle, and drives a main loop until an exit or restart request gets through. Exits,
 * restarts and termination signals all reach request_end on the GUI thread. request_end consults
 * the run-event handler and may quit the loop. When the loop returns, finish runs the exit hooks
 * in reverse order, flushes stdio, and either re-executes the program or ends the process, so run
 * never returns.
 */
#include "platform/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.hpp"
#include "platform/fatal.hpp"
#include "platform/web_view_window.hpp"

namespace moravel::platform {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Ends the loop unless the run-event handler prevents it. GUI thread.
void request_end(const std::shared_ptr<AppState>& state, std::optional<int> code, bool restart) {
  // Once an end is accepted, later requests such as a second signal are ignored.
  if (state->ending) return;
  ExitRequest request{code};
  if (state->on_exit_request) state->on_exit_request(request);
  if (request.prevented) return;
  state->ending = true;
  // A signal carries no code and ends with status 0, while exit(3) ends with 3.
  state->exit_status = code.value_or(0);
  state->restarting = restart;
  if (state->loop != nullptr) g_main_loop_quit(state->loop);
}

gboolean on_termination_signal(gpointer data) noexcept {
  auto* state = static_cast<std::shared_ptr<AppState>*>(data);
  request_end(*state, std::nullopt, false);
  // The source stays installed, so signals arriving after the handler prevented an end are still
  // seen.
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void finish(AppState& state) {
  // Hooks run in reverse order, so a service registered later is finished before one registered
  // earlier.
  for (auto hook = state.exit_hooks.rbegin(); hook != state.exit_hooks.rend(); ++hook) (*hook)();
  std::fflush(stdout);
  std::fflush(stderr);
  if (state.restarting) {
    // A program given to restart_from takes precedence; otherwise restart_path picks the honoured
    // AppImage or the executable.
    const std::string path = state.restart_program.value_or(state.launch.restart_path()).string();
    std::vector<char*> args;
    args.push_back(const_cast<char*>(path.c_str()));
    // Arguments after argv[0] are passed on unchanged, and argv[0] becomes the path being
    // executed.
    for (std::size_t i = 1; i < state.launch.argv.size(); ++i) args.push_back(state.launch.argv[i].data());
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::fprintf(stderr, "Moravel could not restart from %s: %s\n", path.c_str(), std::strerror(errno));
    // execv returns only on failure. _Exit, like the normal path below, skips static destructors
    // and atexit handlers.
    std::_Exit(1);
  }
  std::_Exit(state.exit_status);
}

}  // namespace

LaunchInfo LaunchInfo::capture(int argc, char** argv, PackageKind kind) {
  LaunchInfo info;
  info.package_kind = kind;
  for (int i = 0; i < argc; ++i) info.argv.emplace_back(argv[i]);
  info.appimage = env_text("APPIMAGE");
  info.appdir = env_text("APPDIR");
  std::error_code error;
  info.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, argv[0] is made absolute against the current directory.
  if (error && argc > 0) info.executable = std::filesystem::absolute(argv[0], error);
  return info;
}

std::filesystem::path LaunchInfo::restart_path() const {
  return honoured_appimage(appimage, package_kind).value_or(executable);
}

void AppHandle::post(Closure closure) const { post_to_gui(std::move(closure)); }

void AppHandle::exit(int status) const {
  post_to_gui([state = state_, status] { request_end(state, status, false); });
}

void AppHandle::restart() const {
  // A restart carries a status, so the run-event handler lets it through like an exit.
  post_to_gui([state = state_] { request_end(state, 0, true); });
}

void AppHandle::restart_from(std::filesystem::path program) const {
  post_to_gui([state = state_, program = std::move(program)] {
    // If an end is already under way, the restart program is left as it was.
    if (state->ending) return;
    state->restart_program = program;
    request_end(state, 0, true);
  });
}

const LaunchInfo& AppHandle::launch() const { return state_->launch; }

std::shared_ptr<void> AppHandle::find_service(std::type_index type) const {
  auto found = state_->services.find(type);
  return found == state_->services.end() ? nullptr : found->second;
}

WebViewWindow* AppHandle::window(std::string_view label) const {
  for (const auto& window : state_->windows) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

void AppHandle::at_exit(std::function<void()> work) const {
  if (work) state_->exit_hooks.push_back(std::move(work));
}

void AppHandle::add_window(std::unique_ptr<WebViewWindow> window) const {
  state_->windows.push_back(std::move(window));
}

Application::Application(LaunchInfo launch, std::string program_class)
    : state_(std::make_shared<AppState>(std::move(launch))) {
  // The program name becomes the first half of WM_CLASS; the class itself is set once GTK has
  // parsed its arguments, which would otherwise replace it with a capitalised program name.
  g_set_prgname(program_class.c_str());
}

void Application::register_service(std::type_index type, std::shared_ptr<void> service, std::function<void()> on_exit) {
  state_->services[type] = std::move(service);
  if (on_exit) state_->exit_hooks.push_back(std::move(on_exit));
}

void Application::run(Setup setup, RunEventHandler on_run_event) {
  mark_gui_thread();
  if (!gtk_init_check(nullptr, nullptr)) fatal_stop("Failed to setup app: cannot open the display");
  // Launchers group the window with its desktop entry by this class.
  gdk_set_program_class(g_get_prgname());
  state_->loop = g_main_loop_new(nullptr, FALSE);
  AppHandle app = handle();
  state_->on_exit_request = [app, on_run_event](ExitRequest& request) { on_run_event(app, request); };

  // The signal sources hold a pointer to this static, so the pointer stays valid for as long as
  // they can fire.
  static std::shared_ptr<AppState> signal_state;  // lives until the process ends
  signal_state = state_;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib delivers each signal as a main-loop callback rather than inside the signal handler, so
    // request_end runs on the GUI thread.
    g_unix_signal_add(signal_number, on_termination_signal, &signal_state);
  }

  auto initial = [setup = std::move(setup), app] {
    // setup runs as the loop's first task, after the exit handler and signal sources are in place.
    // A failed setup stops the program with its message.
    if (auto ready = setup(app); !ready) {
      fatal_stop("Failed to setup app: " + ready.error().message);
    }
  };
  post_to_gui(std::move(initial));
  g_main_loop_run(state_->loop);
  // finish never returns, so state_ is never destroyed through the normal path.
  finish(*state_);
}

}  // namespace moravel::platform
