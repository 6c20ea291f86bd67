// The bridge's core and relay scripts run in the web view's own script engine, around a stand-in
// window whose message handler answers as each case says: every call the page makes must settle.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>

#include "page_bridge/page_scripts.hpp"

namespace {

using moravel::page_bridge::bridge_core_script;
using moravel::page_bridge::bridge_relay_script;
using moravel::page_bridge::BridgeKey;

// Just enough of a window for the two scripts: events, location, navigator and the message
// handler of the relay's world, whose postMessage calls `answer(message)`.
constexpr const char* stand_in_window = R"JS(
  globalThis.window = globalThis;
  const listeners = new Map();
  window.addEventListener = (type, listener) => {
    if (!listeners.has(type)) listeners.set(type, []);
    listeners.get(type).push(listener);
  };
  // As in a document, a listener's exception is reported, never thrown to whoever dispatched.
  globalThis.uncaught = [];
  window.dispatchEvent = (event) => {
    for (const listener of listeners.get(event.type) || []) {
      try { listener(event); } catch (error) { uncaught.push(String(error)); }
    }
    return true;
  };
  globalThis.Event = class Event { constructor(type) { this.type = type; } };
  globalThis.CustomEvent = class CustomEvent extends Event {
    constructor(type, init) { super(type); this.detail = init ? init.detail : null; }
  };
  globalThis.location = { origin: 'https://localhost:8443' };
  globalThis.navigator = {};
  globalThis.sent = [];
  globalThis.answer = () => Promise.resolve(undefined);
  window.webkit = { messageHandlers: { moravelBridge: { postMessage(message) { sent.push(message); return answer(message); } } } };
)JS";

struct ContextFree {
  void operator()(JSCContext* context) const { g_object_unref(context); }
};
struct ValueFree {
  void operator()(JSCValue* value) const { g_object_unref(value); }
};

// One engine for the whole run, never torn down: its destructor releases shared pointers through
// this executable's sanitizer-instrumented copy of libstdc++'s inline code, whose type check does
// not know the engine's objects. Each test's window is a context of its own on it.
JSCVirtualMachine* engine() {
  static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
  return machine;
}

JSCContext* new_window() { return jsc_context_new_with_virtual_machine(engine()); }

class BridgeScripts : public ::testing::Test {
 protected:
  BridgeScripts() : context_(new_window()) { run(stand_in_window); }

  // Evaluates `source`; an exception fails the test. The engine runs the promise jobs that the
  // script queued before it returns.
  std::string run(const std::string& source) {
    std::unique_ptr<JSCValue, ValueFree> value(
        jsc_context_evaluate(context_.get(), source.c_str(), static_cast<gssize>(source.size())));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      ADD_FAILURE() << jsc_exception_report(exception);
      jsc_context_clear_exception(context_.get());
      return {};
    }
    char* text = jsc_value_to_string(value.get());
    std::string out(text != nullptr ? text : "");
    g_free(text);
    return out;
  }

  void install(bool relay_first = false) {
    const BridgeKey key = BridgeKey::from_text("c0ffee00c0ffee00c0ffee00c0ffee00");
    const std::string core = bridge_core_script("main");
    const std::string relay = bridge_relay_script(key, "moravelBridge");
    run(relay_first ? relay : core);
    run(relay_first ? core : relay);
  }

  // One call through the page's invoke; what its promise came to, as JSON.
  std::string invoke() {
    run(R"JS(
      globalThis.outcome = { state: 'pending' };
      window.__MORAVEL__.invoke('plugin:notification|notify', { options: { title: 't' } }).then(
        (value) => { outcome = { state: 'resolved', value }; },
        (error) => { outcome = { state: 'rejected', error: String(error) }; });
    )JS");
    return run("JSON.stringify(outcome)");
  }

  std::unique_ptr<JSCContext, ContextFree> context_;
};

TEST_F(BridgeScripts, EveryCallSettlesWhateverTheHandlerDoes) {
  struct Case {
    const char* answer;  // the handler's postMessage, as JavaScript
    const char* outcome;
  } cases[] = {
      {"() => Promise.resolve('{\"ok\":true,\"value\":7}')", R"({"state":"resolved","value":7})"},
      {"() => Promise.resolve('{\"ok\":false,\"error\":\"Command x not allowed by ACL\"}')",
       R"({"state":"rejected","error":"Command x not allowed by ACL"})"},
      // The shell answered nothing, or nothing readable.
      {"() => Promise.resolve(undefined)", R"({"state":"rejected","error":"the shell gave no answer"})"},
      {"() => Promise.resolve('not json')", R"({"state":"rejected","error":"the shell gave no answer"})"},
      {"() => Promise.resolve('42')", R"({"state":"rejected","error":"the shell gave no answer"})"},
      // The answer could not be delivered: the document went away, the handler failed.
      {"() => Promise.reject(new Error('the page is gone'))",
       R"({"state":"rejected","error":"the call was not answered: the page is gone"})"},
      {"() => Promise.reject('the shell could not answer this call')",
       R"({"state":"rejected","error":"the call was not answered: the shell could not answer this call"})"},
      // The message could not even be sent.
      {"() => { throw new Error('closed'); }",
       R"({"state":"rejected","error":"the call could not be sent to the shell: closed"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    run(std::string("globalThis.answer = ") + c.answer + ";");
    install();
    EXPECT_EQ(invoke(), c.outcome);
    EXPECT_EQ(run("JSON.stringify(uncaught)"), "[]");
    // The next case starts from a new window.
    context_.reset(new_window());
    run(stand_in_window);
  }
}

TEST_F(BridgeScripts, ADocumentWithoutTheHandlerIsAnsweredAtOnce) {
  run("delete window.webkit;");
  install();
  EXPECT_EQ(invoke(), R"({"state":"rejected","error":"the shell does not answer calls from this document"})");
}

TEST_F(BridgeScripts, TheRelayStampsItsKeyOriginAndTheUsersActivation) {
  run(R"JS(answer = () => Promise.resolve('{"ok":true,"value":null}');)JS");
  install(/*relay_first=*/true);
  EXPECT_EQ(invoke(), R"({"state":"resolved","value":null})");
  run("navigator.userActivation = { isActive: true };");
  EXPECT_EQ(invoke(), R"({"state":"resolved","value":null})");
  EXPECT_EQ(run("JSON.stringify(sent.map((m) => [m.key, m.origin, m.command, m.activated]))"),
            R"([["c0ffee00c0ffee00c0ffee00c0ffee00","https://localhost:8443","plugin:notification|notify",false],)"
            R"(["c0ffee00c0ffee00c0ffee00c0ffee00","https://localhost:8443","plugin:notification|notify",true]])");
}

}  // namespace
