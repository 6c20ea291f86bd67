/*
 * Interprets replies and signals from the desktop portal's global shortcuts interface, without
 * making any calls itself. Request responses all share one shape: a code plus a results
 * dictionary. successful_results accepts only code 0 and returns the dictionary, which the
 * session, listing and binding readers then search. Helpers also build the session token and the
 * request object path from the bus unique name. Others decide whether a shortcut still needs
 * binding and match Activated signals to one session and shortcut.
 */
#include "platform/portal/shortcut_replies.hpp"

#include <gio/gio.h>

#include <string>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform::portal {
namespace {

// The portal's response codes: 0 success, 1 cancelled by the user, 2 ended some other way.
std::string refusal(std::string_view what, guint32 code) {
  std::string text = "the desktop portal ";
  text += what;
  switch (code) {
    case 1: text += ": the user cancelled it"; break;
    case 2: text += ": the interaction was ended"; break;
    default: text += ": response " + std::to_string(code); break;
  }
  return text;
}

using VariantPtr = GHandle<GVariant, g_variant_unref>;

// The results of a Response with code 0, or the refusal.
Result<VariantPtr> successful_results(GVariant* body, std::string_view what) {
  // The shape is checked first so the typed reads below cannot meet a mismatch.
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ua{sv})"))) {
    return fail(std::string("the desktop portal answered ") + std::string(what) + " with a malformed response");
  }
  guint32 code = 0;
  g_variant_get_child(body, 0, "u", &code);
  // For example, code 1 while creating a session gives "the desktop portal refused to create a
  // shortcut session: the user cancelled it".
  if (code != 0) return fail(refusal(std::string("refused to ") + std::string(what), code));
  return VariantPtr(g_variant_get_child_value(body, 1));
}

// Whether a(sa{sv}) `shortcuts` (in the results, under "shortcuts") names `shortcut_id`.
bool lists_shortcut(GVariant* results, std::string_view shortcut_id) {
  // A missing key and a value of another type both return null, and both read as not listed.
  VariantPtr shortcuts(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  if (!shortcuts) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts.get());
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  bool listed = false;
  // The loop runs to the end even after a match, so every properties reference taken by @ is
  // released. id is borrowed by &s and needs no freeing.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    listed = listed || shortcut_id == id;
    g_variant_unref(properties);
  }
  return listed;
}

bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool registry_missing(const Error& error) {
  return error.code == G_DBUS_ERROR_UNKNOWN_METHOD || error.code == G_DBUS_ERROR_UNKNOWN_INTERFACE ||
         error.code == G_DBUS_ERROR_UNKNOWN_OBJECT;
}

std::string session_token_for(std::string_view shortcut_id) {
  std::string token = "moravel_";
  // Each character other than an ASCII letter, digit or underscore becomes one underscore, so
  // "open-app" gives "moravel_open_app".
  for (char c : shortcut_id) token += token_char(c) ? c : '_';
  return token;
}

std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender;
  for (char c : unique_name) {
    // A unique name of ":1.42" gives the sender "1_42", so the path ends in "/request/1_42/"
    // followed by the token.
    if (c == ':') continue;
    sender += c == '.' ? '_' : c;
  }
  std::string path(object_path);
  path += "/request/";
  path += sender;
  path += '/';
  path += token;
  return path;
}

Result<std::string> session_from_response(GVariant* body) {
  auto results = successful_results(body, "create a shortcut session");
  if (!results) return Unexpected(std::move(results).error());
  // The handle is a string in the interface's description and an object path in some versions.
  for (const GVariantType* type : {G_VARIANT_TYPE_STRING, G_VARIANT_TYPE_OBJECT_PATH}) {
    // A key stored with the other type returns null here, so the next type is tried.
    GVariant* handle = g_variant_lookup_value(results->get(), "session_handle", type);
    if (handle == nullptr) continue;
    std::string path = g_variant_get_string(handle, nullptr);
    g_variant_unref(handle);
    // A string that is not a valid object path is skipped rather than returned.
    if (g_variant_is_object_path(path.c_str())) return path;
  }
  return fail("the desktop portal created a shortcut session without a session handle");
}

Result<bool> listing_from_response(GVariant* body, std::string_view shortcut_id) {
  auto results = successful_results(body, "list the shortcuts");
  if (!results) return Unexpected(std::move(results).error());
  return lists_shortcut(results->get(), shortcut_id);
}

// True both when the listing failed and when it succeeded without the shortcut.
bool needs_binding(const Result<bool>& listed) { return !listed || !*listed; }

Result<void> binding_from_response(GVariant* body, std::string_view shortcut_id) {
  auto results = successful_results(body, "bind the shortcut");
  if (!results) return Unexpected(std::move(results).error());
  // Nobody need have been asked: say what is known, that the answer left the shortcut out.
  if (!lists_shortcut(results->get(), shortcut_id)) return fail("the desktop answered without binding the shortcut");
  return {};
}

std::optional<std::string> activation_from_signal(GVariant* body, std::string_view session,
                                                  std::string_view shortcut_id) {
  // Signals of any other shape are ignored and give nullopt.
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(osta{sv})"))) return std::nullopt;
  const gchar* from_session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(body, "(&o&st@a{sv})", &from_session, &id, &timestamp, &options);
  std::optional<std::string> token;
  // Only an activation for this session and shortcut yields a value. Without activation_token the
  // value is an empty string, not nullopt, so it still means activated.
  if (session == from_session && shortcut_id == id) {
    const gchar* text = nullptr;
    token = g_variant_lookup(options, "activation_token", "&s", &text) ? text : "";
  }
  // options, taken by @, is a new reference and is released whether or not the signal matched.
  g_variant_unref(options);
  return token;
}

}  // namespace moravel::platform::portal
