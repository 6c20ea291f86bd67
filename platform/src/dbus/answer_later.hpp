#pragma once
// A failure found before an asynchronous call could start is answered from the caller's main
// context like any reply, never from inside the call: callers may rely on `done` running later.
#include <glib.h>

#include <functional>
#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/result.hpp"

namespace moravel::platform::dbus {

template <class T>
void answer_failure_later(std::function<void(Result<T>)> done, Error error) {
  struct Failed {
    std::function<void(Result<T>)> done;
    Error error;
  };
  auto answer = [](gpointer data) noexcept -> gboolean {
    auto& failed = *static_cast<Failed*>(data);
    try {
      failed.done(Unexpected(failed.error));
    } catch (...) {
      // Nothing may cross into GLib.
    }
    return G_SOURCE_REMOVE;
  };
  auto drop = [](gpointer data) noexcept { delete static_cast<Failed*>(data); };
  GHandle<GSource, g_source_unref> idle(g_idle_source_new());
  g_source_set_callback(idle.get(), answer, new Failed{std::move(done), std::move(error)}, drop);
  g_source_attach(idle.get(), g_main_context_get_thread_default());
}

}  // namespace moravel::platform::dbus
