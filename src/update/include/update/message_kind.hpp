#pragma once

namespace moravel {

// The look of a message dialog: information, warning or error.
enum class MessageKind { Info = 0, Warning = 1, Error = 2 };

}  // namespace moravel
