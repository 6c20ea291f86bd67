#pragma once
// The native dialog service: message dialogs built on the GUI thread and shown without waiting.
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace moravel::platform {

enum class MessageType { Info, Warning, Error };

struct MessageDialogRequest {
  std::string title;  // window title and bold primary text
  std::string text;   // secondary text, shown verbatim and selectable
  MessageType type = MessageType::Info;
  // Two custom buttons, affirmative first; one OK button when empty.
  std::optional<std::pair<std::string, std::string>> buttons;
};

// Any thread. `answered` runs on the GUI thread with true for the affirmative (or OK) button
// and false for the other button or any other way of closing the dialog.
void show_message_dialog_async(MessageDialogRequest request, std::function<void(bool)> answered = {});

}  // namespace moravel::platform
