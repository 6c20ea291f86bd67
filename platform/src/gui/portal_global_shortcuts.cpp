// The GlobalShortcuts portal client. On a connection of its own: find the portal's unique name,
// register our application id where the portal keeps a host registry, then CreateSession with
// the shortcut, ListShortcuts, and BindShortcuts only for a shortcut the desktop does not list.
// Each request is answered by a Response signal on a request object whose path we compute and
// listen on before calling (so the answer cannot slip past), then Activated comes for as long as
// the session lives. Signals count only when the portal's unique name sent them: any peer may
// send a signal with the right path and members, even straight to us.
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/dbus/call.hpp"
#include "platform/dbus/subscription.hpp"
#include "platform/portal/global_shortcuts.hpp"
#include "platform/portal/shortcut_replies.hpp"

namespace moravel::platform::portal {
namespace {

using namespace std::chrono_literals;
using dbus::VariantPtr;

// The portal answers its calls at once; the user's part comes later, in the Response signal.
constexpr dbus::CallOptions portal_call{.timeout = 25s};
constexpr dbus::CallOptions bus_call{.timeout = 25s};
// Closing happens on the way out; a portal that does not answer by then will notice the
// connection go.
constexpr dbus::CallOptions close_call{.timeout = 2s, .auto_start = dbus::AutoStart::No};

std::string as_string(std::string_view text) { return std::string(text); }

const dbus::Method start_service{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "StartServiceByName"};
const dbus::Method name_owner{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner"};

}  // namespace

struct GlobalShortcutsSession::State {
  enum class Step { Connecting, Registering, Creating, Listing, Binding, Done };

  ShortcutRequest shortcut;
  Activated activated;
  Outcome outcome;
  NotRegistered not_registered;
  dbus::Connection bus;
  std::string portal;  // the portal's unique name, once known: the only sender we hear
  Step step = Step::Connecting;
  unsigned requests = 0;
  std::string awaited_request;  // the request object whose Response we wait for
  dbus::Subscription response;
  std::string session;  // once the portal has created it
  dbus::Subscription activations;
  bool closed = false;
};

namespace {

using State = GlobalShortcutsSession::State;
using StatePtr = std::shared_ptr<State>;

bool stopped(const State& state) { return state.closed || state.step == State::Step::Done; }

void finish(State& state, Result<void> bound) {
  state.step = State::Step::Done;
  state.response.reset();
  if (auto outcome = std::exchange(state.outcome, {}); outcome && !state.closed) outcome(std::move(bound));
}

// A method of the portal, addressed to the process we listen to.
dbus::Method portal_method(const State& state, std::string_view interface, const char* name) {
  return {state.portal, as_string(object_path), as_string(interface), name};
}

// Request tokens only need to be unique on our connection.
std::string next_request_token(State& state) { return "moravel_request_" + std::to_string(++state.requests); }

void on_response(const StatePtr& state, const dbus::Signal& signal);

// Listens on the request object at `path`, instead of any earlier one. Any tuple gets through:
// the reply readers check its shape themselves, so that a Response of another shape ends the
// request as a refusal instead of leaving it waiting.
void await_response(const StatePtr& state, const std::string& path) {
  state->awaited_request = path;
  state->response = dbus::Subscription::subscribe(
      state->bus,
      {.sender = state->portal, .interface = as_string(request_interface), .member = "Response", .path = path}, "r",
      [state](const dbus::Signal& signal) { on_response(state, signal); });
}

// The method's own reply names the request object. Portals before the handle_token scheme may
// name another path than the one we listen on: listen there instead.
void on_request_started(const StatePtr& state, Result<VariantPtr> reply) {
  if (stopped(*state)) return;
  if (!reply) return finish(*state, Unexpected(std::move(reply).error()));
  const gchar* handle = nullptr;
  g_variant_get(reply->get(), "(&o)", &handle);
  if (state->awaited_request != handle) await_response(state, handle);
}

// Calls a GlobalShortcuts method that answers through a request, listening on the request first.
// `build` gets the handle token and makes the parameters.
template <class Build>
void request(const StatePtr& state, const char* method, Build build) {
  const std::string token = next_request_token(*state);
  await_response(state, request_path(state->bus.unique_name(), token));
  dbus::call_async(state->bus, portal_method(*state, shortcuts_interface, method), build(token), "(o)", portal_call,
                   [state](Result<VariantPtr> reply) { on_request_started(state, std::move(reply)); });
}

// A request's options: its handle token, and whatever else the method takes there.
GVariant* options_with_token(const std::string& token,
                             std::initializer_list<std::pair<const char*, GVariant*>> more = {}) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  for (const auto& [key, value] : more) g_variant_builder_add(&options, "{sv}", key, value);
  return g_variant_builder_end(&options);
}

// Our one shortcut as the portal's a(sa{sv}).
GVariant* shortcuts_variant(const ShortcutRequest& shortcut) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(shortcut.preferred_trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.id.c_str(), &properties);
  return g_variant_builder_end(&shortcuts);
}

void bind_shortcut(const StatePtr& state) {
  state->step = State::Step::Binding;
  // No parent window: the desktop then shows its confirmation on its own.
  request(state, "BindShortcuts", [&state](const std::string& token) {
    return g_variant_new("(o@a(sa{sv})s@a{sv})", state->session.c_str(), shortcuts_variant(state->shortcut), "",
                         options_with_token(token));
  });
}

void list_shortcuts(const StatePtr& state) {
  state->step = State::Step::Listing;
  request(state, "ListShortcuts", [&state](const std::string& token) {
    return g_variant_new("(o@a{sv})", state->session.c_str(), options_with_token(token));
  });
}

void on_activated(const StatePtr& state, const dbus::Signal& signal) {
  if (state->closed || signal.sender != state->portal) return;
  auto token = activation_from_signal(signal.body, state->session, state->shortcut.id);
  if (!token || !state->activated) return;
  state->activated(*token);
}

void on_response(const StatePtr& state, const dbus::Signal& signal) {
  if (stopped(*state) || signal.sender != state->portal || state->awaited_request != signal.path) return;
  switch (state->step) {
    case State::Step::Creating: {
      auto session = session_from_response(signal.body);
      if (!session) return finish(*state, Unexpected(std::move(session).error()));
      state->session = std::move(session).value();
      return list_shortcuts(state);
    }
    case State::Step::Listing: {
      const Result<bool> listed = listing_from_response(signal.body, state->shortcut.id);
      if (!needs_binding(listed)) return finish(*state, {});
      return bind_shortcut(state);
    }
    case State::Step::Binding: return finish(*state, binding_from_response(signal.body, state->shortcut.id));
    default: return;
  }
}

void create_session(const StatePtr& state) {
  state->step = State::Step::Creating;
  state->activations = dbus::Subscription::subscribe(
      state->bus,
      // Not filtered on arg0: the session is an object path, which arg0 matching does not see.
      {.sender = state->portal,
       .interface = as_string(shortcuts_interface),
       .member = "Activated",
       .path = as_string(object_path)},
      "(osta{sv})", [state](const dbus::Signal& signal) { on_activated(state, signal); });
  // The shortcut goes with the session too: some desktops bind only what CreateSession carries
  // and answer BindShortcuts without it.
  request(state, "CreateSession", [&state](const std::string& token) {
    return g_variant_new(
        "(@a{sv})", options_with_token(token, {{"session_handle_token",
                                                g_variant_new_string(session_token_for(state->shortcut.id).c_str())},
                                               {"shortcuts", shortcuts_variant(state->shortcut)}}));
  });
}

// Registers the application id where the portal has a host registry, as the connection's first
// portal call (the registry refuses it after any other). A portal without one answers that it
// has no such method, which is no failure; a refusal is told and the session goes on.
void register_application(const StatePtr& state) {
  state->step = State::Step::Registering;
  if (state->shortcut.app_id.empty()) return create_session(state);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  dbus::call_async(state->bus, portal_method(*state, registry_interface, "Register"),
                   g_variant_new("(sa{sv})", state->shortcut.app_id.c_str(), &options), "()", portal_call,
                   [state](Result<VariantPtr> registered) {
                     if (stopped(*state)) return;
                     if (!registered && !registry_missing(registered.error()) && state->not_registered) {
                       state->not_registered(registered.error());
                     }
                     create_session(state);
                   });
}

// Asks the bus for the portal's unique name; `then` gets the answer unless the session stopped.
void ask_portal_owner(const StatePtr& state, std::function<void(Result<VariantPtr>)> then) {
  dbus::call_async(state->bus, name_owner, g_variant_new("(s)", std::string(bus_name).c_str()), "(s)", bus_call,
                   [state, then = std::move(then)](Result<VariantPtr> owner) {
                     if (!stopped(*state)) then(std::move(owner));
                   });
}

void use_portal(const StatePtr& state, Result<VariantPtr> owner) {
  if (!owner) return finish(*state, Unexpected(std::move(owner).error()));
  const gchar* name = nullptr;
  g_variant_get(owner->get(), "(&s)", &name);
  state->portal = name;
  register_application(state);
}

void start_portal(const StatePtr& state) {
  dbus::call_async(state->bus, start_service, g_variant_new("(su)", std::string(bus_name).c_str(), 0U), "(u)", bus_call,
                   [state](Result<VariantPtr> started) {
                     if (stopped(*state)) return;
                     if (!started) return finish(*state, Unexpected(std::move(started).error()));
                     ask_portal_owner(state,
                                      [state](Result<VariantPtr> owner) { use_portal(state, std::move(owner)); });
                   });
}

// Finds the portal's unique name, starting the portal first if it is not running yet. The owner
// is asked first: the bus starts only a service it has a file for, even one already running.
void find_portal(const StatePtr& state) {
  ask_portal_owner(state, [state](Result<VariantPtr> owner) {
    if (owner) return use_portal(state, std::move(owner));
    start_portal(state);
  });
}

}  // namespace

GlobalShortcutsSession::GlobalShortcutsSession(std::shared_ptr<State> state) : state_(std::move(state)) {}

GlobalShortcutsSession::~GlobalShortcutsSession() { close(); }

std::shared_ptr<GlobalShortcutsSession> GlobalShortcutsSession::start(ShortcutRequest shortcut, Activated activated,
                                                                      Outcome outcome, NotRegistered not_registered) {
  auto state = std::make_shared<State>();
  state->shortcut = std::move(shortcut);
  state->activated = std::move(activated);
  state->outcome = std::move(outcome);
  state->not_registered = std::move(not_registered);
  std::shared_ptr<GlobalShortcutsSession> session(new GlobalShortcutsSession(state));

  // A connection of our own: the host registry takes an application id only before the
  // connection's first portal call, and the process's shared connection has read the portal's
  // settings long before. Its signals arrive on the GUI thread's main context, where the
  // subscriptions are made.
  dbus::Connection::open_private_session_async([state](Result<dbus::Connection> bus) {
    if (state->closed) {
      if (bus) bus->close();
      return;
    }
    if (!bus) return finish(*state, Unexpected(std::move(bus).error()));
    state->bus = std::move(bus).value();
    find_portal(state);
  });
  return session;
}

void GlobalShortcutsSession::close() noexcept {
  if (!state_ || state_->closed) return;
  State& state = *state_;
  state.closed = true;
  state.outcome = {};
  state.not_registered = {};
  state.response.reset();
  state.activations.reset();
  if (!state.bus) return;
  if (!state.session.empty()) {
    (void)dbus::call(state.bus, {state.portal, state.session, as_string(session_interface), "Close"}, nullptr, "()",
                     close_call);
  }
  state.bus.close();
}

}  // namespace moravel::platform::portal
