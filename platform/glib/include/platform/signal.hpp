#pragma once
// connect_signal: connects a C++ callable to a GObject signal. The connection owns a copy of the
// callable and frees it when the handler goes (disconnected, or its object finalised), so no
// handler needs a hand-written trampoline or free function.
//
// The signature names the signal's parameters without the trailing user data, instance first:
//   connect_signal<void(GtkMenuItem*)>(item, "activate", [state](GtkMenuItem*) { ... });
//   connect_signal<gboolean(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags)>(...);
// A signature whose parameter count does not match the signal's is refused (a critical is
// logged and nothing is connected), since calling through it would read arguments that are not
// there. The callable must not throw: the trampoline is noexcept, like every C callback here.
#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace moravel {

namespace detail {

template <class Signature>
struct SignalTrampoline;

template <class R, class Instance, class... Args>
struct SignalTrampoline<R(Instance*, Args...)> {
  static constexpr guint parameter_count = sizeof...(Args);

  template <class F>
  static R call(Instance* instance, Args... args, gpointer data) noexcept {
    return (*static_cast<F*>(data))(instance, args...);
  }

  template <class F>
  static void destroy(gpointer data, GClosure*) noexcept {
    delete static_cast<F*>(data);
  }
};

inline bool signal_takes(gpointer instance, const char* name, guint parameter_count) {
  guint id = 0;
  GQuark detail = 0;
  if (!g_signal_parse_name(name, G_TYPE_FROM_INSTANCE(instance), &id, &detail, TRUE)) {
    g_critical("connect_signal: %s has no signal \"%s\"", G_OBJECT_TYPE_NAME(instance), name);
    return false;
  }
  GSignalQuery query{};
  g_signal_query(id, &query);
  if (query.n_params != parameter_count) {
    g_critical("connect_signal: \"%s\" takes %u parameters, the handler %u", name, query.n_params, parameter_count);
    return false;
  }
  return true;
}

}  // namespace detail

// Returns the handler id, or 0 when nothing was connected.
template <class Signature, class Instance, class F>
gulong connect_signal(Instance* instance, const char* name, F&& handler, GConnectFlags flags = G_CONNECT_DEFAULT) {
  using Trampoline = detail::SignalTrampoline<Signature>;
  using Stored = std::decay_t<F>;
  static_assert(std::is_nothrow_destructible_v<Stored>);
  if (!detail::signal_takes(instance, name, Trampoline::parameter_count)) return 0;
  return g_signal_connect_data(instance, name, G_CALLBACK(&Trampoline::template call<Stored>),
                               new Stored(std::forward<F>(handler)), &Trampoline::template destroy<Stored>, flags);
}

}  // namespace moravel
