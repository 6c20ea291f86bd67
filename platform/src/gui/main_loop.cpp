/*
 * Runs work on GLib's default main context. post_to_gui queues a closure as a one-shot idle source
 * that frees its heap copy afterwards, and Timer arms a one-shot timeout. on_gui_thread is false
 * on every thread until mark_gui_thread records one.
 */
#include "platform/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace moravel::platform {
namespace {

std::atomic<std::thread::id> gui_thread_id{};

gboolean run_closure(gpointer data) noexcept {
  (*static_cast<Closure*>(data))();
  return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) noexcept { delete static_cast<Closure*>(data); }

}  // namespace

void post_to_gui(Closure closure) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, new Closure(std::move(closure)), free_closure);
}

void mark_gui_thread() noexcept { gui_thread_id.store(std::this_thread::get_id()); }

bool on_gui_thread() noexcept { return gui_thread_id.load() == std::this_thread::get_id(); }

}  // namespace moravel::platform

namespace moravel::platform {

void Timer::start(unsigned milliseconds, Closure closure) {
  cancel();
  closure_ = std::move(closure);
  source_id_ = g_timeout_add(milliseconds, &Timer::fire, this);
}

void Timer::cancel() noexcept {
  if (source_id_ != 0) g_source_remove(source_id_);
  source_id_ = 0;
}

int Timer::fire(void* data) noexcept {
  auto* timer = static_cast<Timer*>(data);
  // The id is cleared and the closure moved out before it runs, so the closure may call start or
  // cancel on this same timer without removing this source or destroying itself.
  timer->source_id_ = 0;
  Closure closure = std::move(timer->closure_);
  if (closure) closure();
  return G_SOURCE_REMOVE;
}

}  // namespace moravel::platform
