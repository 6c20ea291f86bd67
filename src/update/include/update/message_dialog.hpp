#pragma once
#include <string>

#include "platform/application.hpp"
#include "update/message_kind.hpp"

namespace moravel {

// A modal message dialog with one OK button, attached to no window. Returns at once; the
// answer is not reported. Any thread.
void show_message_dialog(const platform::AppHandle& app, std::string title, std::string text, MessageKind kind);

}  // namespace moravel
