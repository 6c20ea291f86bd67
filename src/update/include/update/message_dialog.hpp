#pragma once
#include <string>

#include "platform/application.hpp"

namespace moravel {

enum class MessageKind { Info = 0, Warning = 1, Error = 2 };

// A modal message dialog with one OK button, attached to no window. Returns at once; the
// answer is not reported. Any thread.
void show_message_dialog(const platform::AppHandle& app, std::string title, std::string text, MessageKind kind);

}  // namespace moravel
