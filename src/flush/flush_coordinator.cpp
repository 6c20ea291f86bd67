/*
 * Runs the flush handshake. A request stores a one-shot sender as the pending acknowledger under
 * the mutex, dispatches the page event, and hands the receiver to a detached waiter thread.
 * acknowledge sends on that sender when the kinds match. The waiter then runs the continuation,
 * and also runs it after the timeout, but not when the channel closes because a quit replaced its
 * reload. Only the first quit is ever accepted, while a reload is accepted only when nothing is
 * pending.
 */
#include "flush/flush_coordinator.hpp"

#include <system_error>
#include <thread>

#include "logging/log.hpp"
#include "platform/fatal.hpp"

namespace moravel {
namespace {

std::string_view page_event_for(FlushKind kind) { return kind == FlushKind::Quit ? "moravel:quit" : "moravel:reload"; }

// "5s" for whole seconds, else milliseconds.
std::string timeout_text(std::chrono::milliseconds timeout) {
  // Example: 5000 ms gives "5s", and 1500 ms gives "1500ms".
  if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + "s";
  return std::to_string(timeout.count()) + "ms";
}

}  // namespace

void FlushCoordinator::request_quit(const Dispatch& dispatch, Continuation then) {
  // Tested before the lock so that quits arriving together from several sources make one flush.
  if (quit_in_progress_.exchange(true)) return;
  auto [sender, receiver] = make_one_shot();
  std::optional<OneShotSender> replaced;
  {
    std::lock_guard lock(mutex_);
    // A pending reload loses its acknowledger: its waiter sees the channel closed and gives up.
    replaced = std::exchange(pending_.acknowledger, std::move(sender));
    pending_.kind = FlushKind::Quit;
    replaced.reset();
  }
  dispatch(page_event_for(FlushKind::Quit));
  start_waiter(std::move(receiver), FlushKind::Quit, std::move(then));
}

void FlushCoordinator::request_reload(const Dispatch& dispatch, Continuation then) {
  std::optional<OneShotReceiver> receiver;
  {
    std::lock_guard lock(mutex_);
    // A reload that arrives while any flush is pending, quit or reload, is refused rather than
    // replacing it.
    if (!pending_.acknowledger) {
      auto channel = make_one_shot();
      pending_.acknowledger.emplace(std::move(channel.first));
      pending_.kind = FlushKind::Reload;
      receiver.emplace(std::move(channel.second));
    }
  }
  if (!receiver) {
    log::info(log::target::flush, "{} ignored: a flush is already pending", display_text(FlushKind::Reload));
    return;
  }
  dispatch(page_event_for(FlushKind::Reload));
  start_waiter(std::move(*receiver), FlushKind::Reload, std::move(then));
}

void FlushCoordinator::acknowledge(FlushKind kind) {
  std::optional<OneShotSender> acknowledger;
  {
    std::lock_guard lock(mutex_);
    if (pending_.acknowledger && pending_.kind == kind) {
      // The sender is taken out before sending, so a second acknowledgement of the same kind finds
      // nothing pending and is only logged.
      acknowledger = std::exchange(pending_.acknowledger, std::nullopt);
      std::move(*acknowledger).send();
      return;
    }
  }
  log::warn(log::target::flush, "ignored a {} acknowledgment: no {} is pending", display_text(kind),
            display_text(kind));
}

void FlushCoordinator::start_waiter(OneShotReceiver receiver, FlushKind kind, Continuation then) {
  try {
    std::thread([this, receiver = std::move(receiver), kind, then = std::move(then)]() mutable {
      wait_then_continue(std::move(receiver), kind, then);
    }).detach();
  } catch (const std::system_error&) {
    platform::fatal_stop("failed to spawn thread");
  }
}

void FlushCoordinator::wait_then_continue(OneShotReceiver receiver, FlushKind kind, const Continuation& then) {
  const auto now = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // A timeout too large to add to now leaves the deadline empty rather than overflowing the clock.
  if (now <= std::chrono::steady_clock::time_point::max() - timeout_) deadline = now + timeout_;

  switch (receiver.wait(deadline)) {
    case OneShotReceiver::Outcome::Received:
      log::info(log::target::flush, "{}: the page flushed its drafts", display_text(kind));
      break;
    case OneShotReceiver::Outcome::TimedOut: {
      std::optional<OneShotSender> expired;
      {
        std::lock_guard lock(mutex_);
        // Clearing the expired sender lets a later reload be accepted and makes a late
        // acknowledgement be logged as unmatched. The sender is dropped after the lock is
        // released.
        if (pending_.acknowledger && pending_.kind == kind)
          expired = std::exchange(pending_.acknowledger, std::nullopt);
      }
      log::warn(log::target::flush, "{}: no flush acknowledgment after {}, proceeding anyway", display_text(kind),
                timeout_text(timeout_));
      break;
    }
    case OneShotReceiver::Outcome::Closed:
      log::info(log::target::flush, "{} superseded by a quit", display_text(kind));
      return;
  }
  if (then) then();
}

}  // namespace moravel
