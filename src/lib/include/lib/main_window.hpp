#pragma once
#include <functional>

#include "platform/application.hpp"
#include "platform/result.hpp"

namespace moravel {

// Creates the `main` window with its web view and handlers and requests the app URL.
// `after_first_load` runs once, on a later turn of the loop, after the first load finished or
// failed, or a few seconds after the page was requested if it has done neither by then.
Result<void> build_main_window(const platform::AppHandle& app, std::function<void()> after_first_load);

// Spell checking in the languages of the user's locale that have a dictionary installed.
void start_spell_checking(const platform::AppHandle& app);

}  // namespace moravel
