#pragma once
#include "platform/application.hpp"
#include "platform/result.hpp"

namespace moravel {

// Creates the `main` window with its web view and handlers and loads the app URL.
Result<void> build_main_window(const platform::AppHandle& app);

}  // namespace moravel
