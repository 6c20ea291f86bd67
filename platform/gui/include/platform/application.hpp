#pragma once
// The webview application shell: services registered in order, one GTK main loop on the
// process's main thread, exit and restart requests from any thread, and the exit work of the
// services once the loop has ended.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/main_loop.hpp"
#include "platform/package_kind.hpp"
#include "platform/result.hpp"

namespace moravel::platform {

class WebViewWindow;

// What the process was started with, recorded once while the application is built.
struct LaunchInfo {
  std::vector<std::string> argv;  // argv[0] first
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
  std::filesystem::path executable;  // the running executable, resolved at start
  PackageKind package_kind = PackageKind::Unknown;

  static LaunchInfo capture(int argc, char** argv, PackageKind kind);
  // The file a restart starts again: the AppImage when this copy is one and runs as one, else
  // the executable (see honoured_appimage).
  [[nodiscard]] std::filesystem::path restart_path() const;
};

// An exit request seen by the run-event handler; `code` is empty when the loop wants to end
// for a reason of its own (a termination signal, say).
struct ExitRequest {
  std::optional<int> code;
  bool prevented = false;
  void prevent() noexcept { prevented = true; }
};

class AppState;

// A cheap, clonable reference to the running application, usable from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  // Any thread.
  void post(Closure closure) const;
  void exit(int status) const;
  void restart() const;
  // A restart that starts `program` instead of restart_path().
  void restart_from(std::filesystem::path program) const;
  [[nodiscard]] const LaunchInfo& launch() const;

  template <class T>
  [[nodiscard]] std::shared_ptr<T> service() const {
    return std::static_pointer_cast<T>(find_service(typeid(T)));
  }

  // GUI thread only.
  [[nodiscard]] WebViewWindow* window(std::string_view label) const;
  // Exit work for something started after the services were registered (during the setup step,
  // say); it runs at the final exit before the services' own, latest added first.
  void at_exit(std::function<void()> work) const;
  void add_window(std::unique_ptr<WebViewWindow> window) const;

 private:
  friend class Application;
  std::shared_ptr<void> find_service(std::type_index type) const;
  std::shared_ptr<AppState> state_;
};

class Application {
 public:
  using Setup = std::function<Result<void>(AppHandle)>;
  using RunEventHandler = std::function<void(AppHandle, ExitRequest&)>;

  Application(LaunchInfo launch, std::string program_class);

  // Registers a service; services are found by type and do their exit work in reverse order.
  template <class T>
  void add_service(std::shared_ptr<T> service, std::function<void(T&)> on_exit = {}) {
    register_service(
        typeid(T), service,
        on_exit ? std::function<void()>([service, on_exit] { on_exit(*service); }) : std::function<void()>());
  }

  [[nodiscard]] AppHandle handle() const { return AppHandle(state_); }

  // Runs the loop on the calling thread; `setup` runs once when it starts. Never returns: the
  // process exits (or restarts) when the loop ends. A failing setup is a fatal stop.
  [[noreturn]] void run(Setup setup, RunEventHandler on_run_event);

 private:
  void register_service(std::type_index type, std::shared_ptr<void> service, std::function<void()> on_exit);
  std::shared_ptr<AppState> state_;
};

}  // namespace moravel::platform
