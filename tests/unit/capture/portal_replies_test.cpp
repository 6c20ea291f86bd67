// The portal's answers as the capture shortcut reads them, and which way the shortcut goes.
#include <gtest/gtest.h>

#include "capture/capture.hpp"
#include "platform/dbus/connection.hpp"
#include "platform/portal/shortcut_replies.hpp"
#include "platform/portal/shortcut_trigger.hpp"

namespace portal = moravel::platform::portal;
using moravel::ShortcutBackend;
using moravel::platform::DisplayKind;

namespace {

// Parses GVariant text into a floating-free reference; the test owns it.
struct Body {
  // g_variant_new_parsed returns a floating reference, and g_variant_ref_sink turns it into one
  // the Body owns. A null text leaves value null, which tests a missing reply body.
  explicit Body(const char* text) : value(text != nullptr ? g_variant_ref_sink(g_variant_new_parsed(text)) : nullptr) {}
  ~Body() {
    if (value != nullptr) g_variant_unref(value);
  }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  GVariant* value;
};

// Only Wayland goes through the portal; X11 and any other kind use a display grab.
TEST(CaptureShortcutBackend, OnlyAWaylandDisplayGoesThroughThePortal) {
  EXPECT_EQ(moravel::shortcut_backend_for(DisplayKind::X11), ShortcutBackend::DisplayGrab);
  EXPECT_EQ(moravel::shortcut_backend_for(DisplayKind::Wayland), ShortcutBackend::Portal);
  EXPECT_EQ(moravel::shortcut_backend_for(DisplayKind::Other), ShortcutBackend::DisplayGrab);
}

TEST(PortalNames, RequestPathAndTrigger) {
  // The sender ":1.42" becomes "1_42": the leading colon is dropped and the dot becomes an
  // underscore before the token is appended.
  EXPECT_EQ(portal::request_path(":1.42", "moravel_create_1"),
            "/org/freedesktop/portal/desktop/request/1_42/moravel_create_1");
  auto capture = moravel::platform::parse_accelerator(moravel::capture_shortcut);
  ASSERT_TRUE(capture);
  // Modifiers are written in upper case and the key in lower case, so Ctrl+Alt+Shift+O becomes
  // "CTRL+ALT+SHIFT+o"; a digit key stays as it is.
  EXPECT_EQ(portal::portal_trigger(*capture), "CTRL+ALT+SHIFT+o");
  auto digit = moravel::platform::parse_accelerator("Alt+7");
  ASSERT_TRUE(digit);
  EXPECT_EQ(portal::portal_trigger(*digit), "ALT+7");
}

TEST(PortalReplies, CreateSessionResponse) {
  struct Case {
    const char* body;
    const char* session;  // nullptr: an error containing `error`
    const char* error;
  };
  // Code 0 needs a session_handle that is a valid object path, given as a string or an objectpath,
  // and extra keys are ignored. Code 1 means cancelled, 2 means ended, and others are quoted as
  // "response N". A wrong tuple shape or no body at all counts as malformed.
  const Case cases[] = {
      {"(uint32 0, {'session_handle': <'/org/freedesktop/portal/desktop/session/1_4/s'>})",
       "/org/freedesktop/portal/desktop/session/1_4/s", nullptr},
      {"(uint32 0, {'session_handle': <objectpath '/a/b'>, 'other': <1>})", "/a/b", nullptr},
      {"(uint32 1, @a{sv} {})", nullptr, "the user cancelled it"},
      {"(uint32 2, @a{sv} {})", nullptr, "the interaction was ended"},
      {"(uint32 7, @a{sv} {})", nullptr, "response 7"},
      {"(uint32 0, @a{sv} {})", nullptr, "without a session handle"},
      {"(uint32 0, {'session_handle': <42>})", nullptr, "without a session handle"},
      {"(uint32 0, {'session_handle': <'not a path'>})", nullptr, "without a session handle"},
      {"('0', @a{sv} {})", nullptr, "malformed"},
      {"(uint32 0,)", nullptr, "malformed"},
      {nullptr, nullptr, "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body != nullptr ? c.body : "(no body)");
    Body body(c.body);
    auto session = portal::session_from_response(body.value);
    if (c.session != nullptr) {
      ASSERT_TRUE(session) << session.error().message;
      EXPECT_EQ(*session, c.session);
    } else {
      ASSERT_FALSE(session);
      EXPECT_NE(session.error().message.find(c.error), std::string::npos) << session.error().message;
    }
  }
}

TEST(PortalReplies, BindShortcutsResponse) {
  struct Case {
    const char* body;
    const char* error;  // nullptr: bound
  };
  // The id may appear anywhere in the shortcuts list. An empty list, another id, a missing key or
  // elements of the wrong type all read as "without binding".
  const Case cases[] = {
      {"(uint32 0, {'shortcuts': <[('capture', {'trigger_description': <'Ctrl+Alt+Shift+O'>})]>})", nullptr},
      {"(uint32 0, {'shortcuts': <[('other', @a{sv} {}), ('capture', @a{sv} {})]>})", nullptr},
      {"(uint32 0, {'shortcuts': <@a(sa{sv}) []>})", "the desktop answered without binding the shortcut"},
      {"(uint32 0, {'shortcuts': <[('other', @a{sv} {})]>})", "without binding"},
      {"(uint32 0, @a{sv} {})", "without binding"},
      {"(uint32 0, {'shortcuts': <['capture']>})", "without binding"},
      {"(uint32 1, @a{sv} {})", "the user cancelled it"},
      {"(uint32 0, 'capture')", "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Body body(c.body);
    auto bound = portal::binding_from_response(body.value, "capture");
    if (c.error == nullptr) {
      EXPECT_TRUE(bound) << bound.error().message;
    } else {
      ASSERT_FALSE(bound);
      EXPECT_NE(bound.error().message.find(c.error), std::string::npos) << bound.error().message;
      // Nobody was asked: the text must not say that somebody declined.
      EXPECT_EQ(bound.error().message.find("declined"), std::string::npos) << bound.error().message;
    }
  }
}

// ListShortcuts decides whether BindShortcuts is asked at all: only for a shortcut the desktop
// does not list, or when the listing itself failed.
TEST(PortalReplies, ListShortcutsResponseAndTheBindingItLeaves) {
  struct Case {
    const char* body;
    std::optional<bool> listed;  // nullopt: an error containing `error`
    const char* error;
    bool bind;
  };
  // Matching is exact, so 'captures' does not count as 'capture'. A missing or wrongly typed
  // shortcuts entry reads as not listed rather than as an error; only a nonzero code or a wrong
  // tuple shape is an error.
  const Case cases[] = {
      {"(uint32 0, {'shortcuts': <[('capture', {'trigger_description': <'Ctrl+Alt+Shift+O'>})]>})", true, nullptr,
       false},
      {"(uint32 0, {'shortcuts': <[('other', @a{sv} {}), ('capture', @a{sv} {})]>})", true, nullptr, false},
      {"(uint32 0, {'shortcuts': <@a(sa{sv}) []>})", false, nullptr, true},
      {"(uint32 0, {'shortcuts': <[('captures', @a{sv} {})]>})", false, nullptr, true},
      {"(uint32 0, @a{sv} {})", false, nullptr, true},
      {"(uint32 0, {'shortcuts': <'capture'>})", false, nullptr, true},
      {"(uint32 2, @a{sv} {})", std::nullopt, "refused to list the shortcuts: the interaction was ended", true},
      {"(uint32 0, [('capture', @a{sv} {})])", std::nullopt, "malformed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Body body(c.body);
    const moravel::Result<bool> listed = portal::listing_from_response(body.value, "capture");
    if (c.listed) {
      ASSERT_TRUE(listed) << listed.error().message;
      EXPECT_EQ(*listed, *c.listed);
    } else {
      ASSERT_FALSE(listed);
      EXPECT_NE(listed.error().message.find(c.error), std::string::npos) << listed.error().message;
    }
    // Binding is skipped only for a successful true; both false and an error lead to
    // BindShortcuts.
    EXPECT_EQ(portal::needs_binding(listed), c.bind);
  }
}

// A portal before the host registry answers Register with "no such method/interface/object";
// anything else is a refusal worth telling.
TEST(PortalReplies, AMissingRegistryIsToldFromARefusal) {
  const std::pair<const char*, bool> cases[] = {
      {"org.freedesktop.DBus.Error.UnknownMethod", true}, {"org.freedesktop.DBus.Error.UnknownInterface", true},
      {"org.freedesktop.DBus.Error.UnknownObject", true}, {"org.freedesktop.portal.Error.Failed", false},
      {"org.freedesktop.portal.Error.NotAllowed", false}, {"org.freedesktop.DBus.Error.AccessDenied", false},
      {"org.freedesktop.DBus.Error.NoReply", false},      {"org.freedesktop.DBus.Error.ServiceUnknown", false},
  };
  for (const auto& [name, missing] : cases) {
    // error_from turns the GError carrying the D-Bus name into the project's Error. Only the three
    // Unknown names count as a missing registry.
    const moravel::Error error = moravel::platform::dbus::error_from(g_dbus_error_new_for_dbus_error(name, "text"));
    EXPECT_EQ(portal::registry_missing(error), missing) << name;
  }
}

// One token per shortcut, the same at every start, made only of what a token may hold.
TEST(PortalNames, SessionTokenIsNamedAfterTheShortcut) {
  // The token is "moravel_" followed by the id, with '-', '.', '/' and ' ' each replaced by '_';
  // an empty id leaves just the prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"capture", "moravel_capture"},
      {"quick-capture.2", "moravel_quick_capture_2"},
      {"", "moravel_"},
      {"a/b c", "moravel_a_b_c"},
  };
  for (const auto& [id, token] : cases) EXPECT_EQ(portal::session_token_for(id), token) << id;
  // The same id gives the same token on every call, so each start reuses one session token.
  EXPECT_EQ(portal::session_token_for("capture"), portal::session_token_for("capture"));
}

TEST(PortalReplies, ActivatedSignal) {
  struct Case {
    const char* body;
    std::optional<std::string> token;
  };
  // A signal for another session path or another shortcut id, or one with the wrong shape, gives
  // nullopt. A matching signal whose activation_token is missing or not a string gives an empty
  // string.
  const Case cases[] = {
      {"(objectpath '/s/1', 'capture', uint64 5, {'activation_token': <'tok-1'>})", "tok-1"},
      {"(objectpath '/s/1', 'capture', uint64 5, @a{sv} {})", ""},
      {"(objectpath '/s/1', 'capture', uint64 5, {'activation_token': <7>})", ""},
      {"(objectpath '/s/2', 'capture', uint64 5, @a{sv} {})", std::nullopt},
      {"(objectpath '/s/1', 'other', uint64 5, @a{sv} {})", std::nullopt},
      {"('/s/1', 'capture', uint64 5, @a{sv} {})", std::nullopt},
      {"(objectpath '/s/1', 'capture')", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Body body(c.body);
    EXPECT_EQ(portal::activation_from_signal(body.value, "/s/1", "capture"), c.token);
  }
}

}  // namespace
