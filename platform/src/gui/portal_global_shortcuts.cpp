// The GlobalShortcuts portal client: CreateSession, then BindShortcuts, each answered by a
// Response signal on a request object whose path we compute and listen on before calling (so
// the answer cannot slip past), then Activated for as long as the session lives.
#include <gio/gio.h>

#include <atomic>
#include <string>
#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/portal/global_shortcuts.hpp"
#include "platform/portal/shortcut_replies.hpp"

namespace moravel::platform::portal {
namespace {

using VariantPtr = GHandle<GVariant, g_variant_unref>;

// The portal answers its calls at once; the user's part comes later, in the Response signal.
constexpr int call_timeout_ms = 25'000;
// Closing happens on the way out; a portal that does not answer by then will notice the
// connection go.
constexpr int close_timeout_ms = 2'000;

std::string as_string(std::string_view text) { return std::string(text); }

// Tokens name request and session objects; they only need to be unique within our connection.
std::string next_token(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  return as_string(prefix) + std::to_string(++counter);
}

Error error_from(GError* raw_error) {
  GErrorPtr error(raw_error);
  if (!error) return Error("unknown D-Bus failure");
  // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the name.
  g_dbus_error_strip_remote_error(error.get());
  return Error(error->message, error->code);
}

}  // namespace

struct GlobalShortcutsSession::State {
  enum class Step { Creating, Binding, Done };

  ShortcutRequest shortcut;
  Activated activated;
  Outcome outcome;
  GObjectPtr<GDBusConnection> bus;
  std::string unique_name;
  Step step = Step::Creating;
  std::string awaited_request;  // the request object whose Response we wait for
  guint response_subscription = 0;
  std::string session;  // once the portal has created it
  guint activated_subscription = 0;
  bool closed = false;
};

namespace {

using State = GlobalShortcutsSession::State;
using StatePtr = std::shared_ptr<State>;

gpointer hold(const StatePtr& state) { return new StatePtr(state); }
void drop(gpointer data) noexcept { delete static_cast<StatePtr*>(data); }
StatePtr held(gpointer data) { return *static_cast<StatePtr*>(data); }

void unsubscribe(State& state, guint& subscription) {
  if (subscription != 0) g_dbus_connection_signal_unsubscribe(state.bus.get(), subscription);
  subscription = 0;
}

void finish(State& state, Result<void> bound) {
  state.step = State::Step::Done;
  unsubscribe(state, state.response_subscription);
  if (auto outcome = std::exchange(state.outcome, {}); outcome && !state.closed) outcome(std::move(bound));
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                 gpointer) noexcept;

// Listens on the request object at `path`, instead of any earlier one.
void await_response(const StatePtr& state, const std::string& path) {
  unsubscribe(*state, state->response_subscription);
  state->awaited_request = path;
  state->response_subscription = g_dbus_connection_signal_subscribe(
      state->bus.get(), as_string(bus_name).c_str(), as_string(request_interface).c_str(), "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, hold(state), drop);
}

// The method's own reply names the request object. Portals before the handle_token scheme may
// name another path than the one we listen on: listen there instead.
void on_request_started(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  StatePtr state = held(data);
  drop(data);
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  if (state->closed || state->step == State::Step::Done) {
    GErrorPtr ignored(raw_error);
    return;
  }
  if (!reply) return finish(*state, Unexpected(error_from(raw_error)));
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(o)"))) {
    return finish(*state, fail("the desktop portal answered with a malformed request handle"));
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  if (state->awaited_request != handle) await_response(state, handle);
}

void call_portal(const StatePtr& state, const char* method, GVariant* parameters) {
  g_dbus_connection_call(state->bus.get(), as_string(bus_name).c_str(), as_string(object_path).c_str(),
                         as_string(shortcuts_interface).c_str(), method, parameters, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, on_request_started, hold(state));
}

void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  gpointer data) noexcept {
  StatePtr state = held(data);
  if (state->closed) return;
  auto token = activation_from_signal(parameters, state->session, state->shortcut.id);
  if (!token || !state->activated) return;
  try {
    state->activated(*token);
  } catch (...) {
    // The handler's failure is its own; nothing may cross into GLib.
  }
}

void bind_shortcut(const StatePtr& state) {
  state->step = State::Step::Binding;
  state->activated_subscription = g_dbus_connection_signal_subscribe(
      state->bus.get(), as_string(bus_name).c_str(), as_string(shortcuts_interface).c_str(), "Activated", as_string(object_path).c_str(),
      // Not filtered on arg0: the session is an object path, which arg0 matching does not see.
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activated, hold(state), drop);

  const std::string token = next_token("moravel_bind_");
  await_response(state, request_path(state->unique_name, token));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(state->shortcut.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(state->shortcut.preferred_trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", state->shortcut.id.c_str(), &properties);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // No parent window: the desktop then shows its confirmation on its own.
  call_portal(state, "BindShortcuts",
              g_variant_new("(oa(sa{sv})sa{sv})", state->session.c_str(), &shortcuts, "", &options));
}

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) noexcept {
  StatePtr state = held(data);
  if (state->closed || state->awaited_request != path) return;
  if (state->step == State::Step::Creating) {
    auto session = session_from_response(parameters);
    if (!session) return finish(*state, Unexpected(std::move(session).error()));
    state->session = std::move(session).value();
    unsubscribe(*state, state->response_subscription);
    return bind_shortcut(state);
  }
  if (state->step == State::Step::Binding) finish(*state, binding_from_response(parameters, state->shortcut.id));
}

void create_session(const StatePtr& state) {
  const std::string token = next_token("moravel_create_");
  await_response(state, request_path(state->unique_name, token));
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(next_token("moravel_shortcuts_").c_str()));
  call_portal(state, "CreateSession", g_variant_new("(a{sv})", &options));
}

}  // namespace

GlobalShortcutsSession::GlobalShortcutsSession(std::shared_ptr<State> state) : state_(std::move(state)) {}

GlobalShortcutsSession::~GlobalShortcutsSession() { close(); }

std::shared_ptr<GlobalShortcutsSession> GlobalShortcutsSession::start(ShortcutRequest shortcut, Activated activated,
                                                                      Outcome outcome) {
  auto state = std::make_shared<State>();
  state->shortcut = std::move(shortcut);
  state->activated = std::move(activated);
  state->outcome = std::move(outcome);
  std::shared_ptr<GlobalShortcutsSession> session(new GlobalShortcutsSession(state));

  GError* raw_error = nullptr;
  // The process's shared connection: its signals arrive on the GUI thread's main context, where
  // the subscriptions are made.
  state->bus = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!state->bus) {
    finish(*state, Unexpected(error_from(raw_error)));
    return session;
  }
  const gchar* unique_name = g_dbus_connection_get_unique_name(state->bus.get());
  state->unique_name = unique_name != nullptr ? unique_name : "";
  create_session(state);
  return session;
}

void GlobalShortcutsSession::close() noexcept {
  if (!state_ || state_->closed) return;
  State& state = *state_;
  state.closed = true;
  state.outcome = {};
  if (!state.bus) return;
  unsubscribe(state, state.response_subscription);
  unsubscribe(state, state.activated_subscription);
  if (state.session.empty()) return;
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(state.bus.get(), as_string(bus_name).c_str(), state.session.c_str(),
                                               as_string(session_interface).c_str(), "Close", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, close_timeout_ms, nullptr,
                                               &raw_error));
  GErrorPtr ignored(raw_error);
}

}  // namespace moravel::platform::portal
