#pragma once
#include <glib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/application.hpp"
#include "platform/web_view_window.hpp"

namespace moravel::platform {

class AppState {
 public:
  explicit AppState(LaunchInfo info) : launch(std::move(info)) {}

  LaunchInfo launch;
  // Filled while the application is built, read-only afterwards; exit_hooks may still grow on
  // the GUI thread (AppHandle::at_exit).
  std::map<std::type_index, std::shared_ptr<void>> services;
  std::vector<std::function<void()>> exit_hooks;

  // GUI thread only.
  std::vector<std::unique_ptr<WebViewWindow>> windows;
  GMainLoop* loop = nullptr;
  std::function<void(ExitRequest&)> on_exit_request;
  int exit_status = 0;
  bool restarting = false;
  std::optional<std::filesystem::path> restart_program;
  bool ending = false;
};

}  // namespace moravel::platform
