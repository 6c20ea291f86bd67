#pragma once
// What the desktop portal's GlobalShortcuts interface answers, read as plain values. No toolkit
// and no bus here: every function takes a message body as it came and checks its type first,
// so a portal that answers in a shape we do not know is a refusal, never a crash.
#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::platform::portal {

inline constexpr std::string_view bus_name = "org.freedesktop.portal.Desktop";
inline constexpr std::string_view object_path = "/org/freedesktop/portal/desktop";
inline constexpr std::string_view shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr std::string_view request_interface = "org.freedesktop.portal.Request";
inline constexpr std::string_view session_interface = "org.freedesktop.portal.Session";
// Newer portals' registry of host applications: an application id registered on a connection
// before its first portal call names that connection's sessions.
inline constexpr std::string_view registry_interface = "org.freedesktop.host.portal.Registry";

// Whether a failed Register says only that the portal keeps no host registry (it has no such
// method, interface or object), as portals before the registry answer. Read from the error's
// D-Bus error code, as error_from() keeps it.
bool registry_missing(const Error& error);

// The session handle token for a session that holds `shortcut_id`: the same at every start, so
// that a desktop which files the user's keys under it finds them again. Only the characters a
// token may hold: letters, digits and "_" ("capture" gives "moravel_capture").
std::string session_token_for(std::string_view shortcut_id);

// The object a request with `token` answers on: the caller's unique name without its ":" and
// with "." turned into "_" (":1.42" gives "1_42"), under .../desktop/request/.
std::string request_path(std::string_view unique_name, std::string_view token);

// CreateSession's Response (u response, a{sv} results): the session's object path, or why there
// is none.
Result<std::string> session_from_response(GVariant* body);

// ListShortcuts' Response: whether the desktop lists `shortcut_id` among the session's shortcuts
// (a(sa{sv})), or why the portal did not answer the question.
Result<bool> listing_from_response(GVariant* body, std::string_view shortcut_id);

// Whether BindShortcuts must still be asked after ListShortcuts answered `listed`. Only for a
// shortcut the desktop does not list: desktops that confirm a binding with the user would ask
// at every start otherwise, and one desktop opens its settings at each call. A listing that
// failed leaves the question open, and binding is the way to ask it.
bool needs_binding(const Result<bool>& listed);

// BindShortcuts' Response: succeeds when the results list `shortcut_id` among the bound
// shortcuts (a(sa{sv})); the desktop may have answered without it (the user declined, or it
// binds only what it was told at CreateSession).
Result<void> binding_from_response(GVariant* body, std::string_view shortcut_id);

// An Activated signal (o session, s id, t timestamp, a{sv} options): the activation token it
// carries ("" when none) if it is for `session` and `shortcut_id`, nothing otherwise.
std::optional<std::string> activation_from_signal(GVariant* body, std::string_view session,
                                                  std::string_view shortcut_id);

}  // namespace moravel::platform::portal
