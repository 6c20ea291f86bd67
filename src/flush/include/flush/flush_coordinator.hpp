#pragma once
// The pending flush: at most one flush waits for the page at a time, a quit replaces a pending
// reload, and every accepted request gets its own waiter thread that proceeds on the page's
// acknowledgement or after the timeout.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "flush/flush_kind.hpp"
#include "platform/one_shot.hpp"

namespace moravel {

class FlushCoordinator {
 public:
  using Dispatch = std::function<void(std::string_view event)>;
  using Continuation = std::function<void()>;

  explicit FlushCoordinator(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Returns at once; the wait happens on the waiter thread. `dispatch` sends the page event.
  void request_quit(const Dispatch& dispatch, Continuation then);
  void request_reload(const Dispatch& dispatch, Continuation then);
  void acknowledge(FlushKind kind);

  [[nodiscard]] std::chrono::milliseconds timeout() const noexcept { return timeout_; }

 private:
  struct Pending {
    std::optional<OneShotSender> acknowledger;
    FlushKind kind = FlushKind::Quit;
  };

  void start_waiter(OneShotReceiver receiver, FlushKind kind, Continuation then);
  void wait_then_continue(OneShotReceiver receiver, FlushKind kind, const Continuation& then);

  const std::chrono::milliseconds timeout_;
  std::atomic<bool> quit_in_progress_{false};
  std::mutex mutex_;
  Pending pending_;
};

}  // namespace moravel
