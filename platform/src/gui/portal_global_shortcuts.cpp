// The GlobalShortcuts portal client: CreateSession, then BindShortcuts, each answered by a
// Response signal on a request object whose path we compute and listen on before calling (so
// the answer cannot slip past), then Activated for as long as the session lives.
#include <atomic>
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
// Closing happens on the way out; a portal that does not answer by then will notice the
// connection go.
constexpr dbus::CallOptions close_call{.timeout = 2s, .auto_start = dbus::AutoStart::No};

std::string as_string(std::string_view text) { return std::string(text); }

// Tokens name request and session objects; they only need to be unique within our connection.
std::string next_token(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  return as_string(prefix) + std::to_string(++counter);
}

}  // namespace

struct GlobalShortcutsSession::State {
  enum class Step { Creating, Binding, Done };

  ShortcutRequest shortcut;
  Activated activated;
  Outcome outcome;
  dbus::Connection bus;
  Step step = Step::Creating;
  std::string awaited_request;  // the request object whose Response we wait for
  dbus::Subscription response;
  std::string session;  // once the portal has created it
  dbus::Subscription activations;
  bool closed = false;
};

namespace {

using State = GlobalShortcutsSession::State;
using StatePtr = std::shared_ptr<State>;

void finish(State& state, Result<void> bound) {
  state.step = State::Step::Done;
  state.response.reset();
  if (auto outcome = std::exchange(state.outcome, {}); outcome && !state.closed) outcome(std::move(bound));
}

void on_response(const StatePtr& state, const dbus::Signal& signal);

// Listens on the request object at `path`, instead of any earlier one. Any tuple gets through:
// the reply readers check its shape themselves, so that a Response of another shape ends the
// request as a refusal instead of leaving it waiting.
void await_response(const StatePtr& state, const std::string& path) {
  state->awaited_request = path;
  state->response = dbus::Subscription::subscribe(
      state->bus,
      {.sender = as_string(bus_name), .interface = as_string(request_interface), .member = "Response", .path = path},
      "r", [state](const dbus::Signal& signal) { on_response(state, signal); });
}

// The method's own reply names the request object. Portals before the handle_token scheme may
// name another path than the one we listen on: listen there instead.
void on_request_started(const StatePtr& state, Result<VariantPtr> reply) {
  if (state->closed || state->step == State::Step::Done) return;
  if (!reply) return finish(*state, Unexpected(std::move(reply).error()));
  const gchar* handle = nullptr;
  g_variant_get(reply->get(), "(&o)", &handle);
  if (state->awaited_request != handle) await_response(state, handle);
}

void call_portal(const StatePtr& state, const char* method, GVariant* parameters) {
  dbus::call_async(state->bus, {as_string(bus_name), as_string(object_path), as_string(shortcuts_interface), method},
                   parameters, "(o)", portal_call,
                   [state](Result<VariantPtr> reply) { on_request_started(state, std::move(reply)); });
}

void on_activated(const StatePtr& state, const dbus::Signal& signal) {
  if (state->closed) return;
  auto token = activation_from_signal(signal.body, state->session, state->shortcut.id);
  if (!token || !state->activated) return;
  state->activated(*token);
}

void bind_shortcut(const StatePtr& state) {
  state->step = State::Step::Binding;
  state->activations = dbus::Subscription::subscribe(
      state->bus,
      // Not filtered on arg0: the session is an object path, which arg0 matching does not see.
      {.sender = as_string(bus_name),
       .interface = as_string(shortcuts_interface),
       .member = "Activated",
       .path = as_string(object_path)},
      "(osta{sv})", [state](const dbus::Signal& signal) { on_activated(state, signal); });

  const std::string token = next_token("moravel_bind_");
  await_response(state, request_path(state->bus.unique_name(), token));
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

void on_response(const StatePtr& state, const dbus::Signal& signal) {
  if (state->closed || state->awaited_request != signal.path) return;
  if (state->step == State::Step::Creating) {
    auto session = session_from_response(signal.body);
    if (!session) return finish(*state, Unexpected(std::move(session).error()));
    state->session = std::move(session).value();
    state->response.reset();
    return bind_shortcut(state);
  }
  if (state->step == State::Step::Binding) finish(*state, binding_from_response(signal.body, state->shortcut.id));
}

void create_session(const StatePtr& state) {
  const std::string token = next_token("moravel_create_");
  await_response(state, request_path(state->bus.unique_name(), token));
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

  // The process's shared connection: its signals arrive on the GUI thread's main context, where
  // the subscriptions are made.
  auto bus = dbus::Connection::shared_session();
  if (!bus) {
    finish(*state, Unexpected(std::move(bus).error()));
    return session;
  }
  state->bus = std::move(bus).value();
  create_session(state);
  return session;
}

void GlobalShortcutsSession::close() noexcept {
  if (!state_ || state_->closed) return;
  State& state = *state_;
  state.closed = true;
  state.outcome = {};
  state.response.reset();
  state.activations.reset();
  if (!state.bus || state.session.empty()) return;
  (void)dbus::call(state.bus, {as_string(bus_name), state.session, as_string(session_interface), "Close"}, nullptr,
                   "()", close_call);
}

}  // namespace moravel::platform::portal
