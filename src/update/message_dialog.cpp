/*
 * Maps the update flow's message kinds onto platform dialog types, and shows a one-button message
 * without waiting for it.
 */
#include "update/message_dialog.hpp"

#include "platform/dialogs.hpp"

namespace moravel {
namespace {

platform::MessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return platform::MessageType::Warning;
    case MessageKind::Error: return platform::MessageType::Error;
    case MessageKind::Info: break;
  }
  // Info, and any value outside the enum, falls back to the information type.
  return platform::MessageType::Info;
}

}  // namespace

void show_message_dialog(const platform::AppHandle&, std::string title, std::string text, MessageKind kind) {
  platform::show_message_dialog_async({std::move(title), std::move(text), message_type(kind), std::nullopt});
}

}  // namespace moravel
