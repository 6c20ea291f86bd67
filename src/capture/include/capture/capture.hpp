#pragma once
#include "platform/application.hpp"

namespace moravel {

// Shows the main window, leaves the minimised state and takes the focus. Any thread; failures
// are ignored and nothing is logged.
void show_main_window(const platform::AppHandle& app);

// The capture action: bring the window forward, then "moravel:capture" into the page.
void open_capture(const platform::AppHandle& app);

}  // namespace moravel
