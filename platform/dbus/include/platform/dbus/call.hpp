#pragma once
// Method calls with a time limit whose replies are type-checked before they are handed out.
#include <chrono>
#include <functional>
#include <string>

#include "platform/dbus/connection.hpp"

namespace moravel::platform::dbus {

struct Method {
  std::string destination;  // the bus name that answers
  std::string path;
  std::string interface;
  std::string name;
};

enum class AutoStart { Yes, No };

struct CallOptions {
  std::chrono::milliseconds timeout;
  AutoStart auto_start = AutoStart::Yes;
};

// Calls `method` with `parameters` (a tuple; a floating reference is sunk; null for none) and
// waits for the reply, which must have the type `reply_type` ("()" for none): anything else is
// an error. Blocks the calling thread.
Result<VariantPtr> call(const Connection& bus, const Method& method, GVariant* parameters,
                        const std::string& reply_type, CallOptions options);

// The same without blocking: `done` runs once, on the thread-default main context of the caller.
// What it throws is dropped at the bus's edge.
void call_async(const Connection& bus, const Method& method, GVariant* parameters, const std::string& reply_type,
                CallOptions options, std::function<void(Result<VariantPtr> reply)> done);

}  // namespace moravel::platform::dbus
