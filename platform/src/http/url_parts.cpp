/*
 * Splits a URL into scheme, userinfo, host, port, path, query and fragment with GLib's parser, and
 * joins such parts back into a string. Parsing lowercases the scheme and refuses an empty host
 * (except for "file") or a host with characters outside the allowed set. Joining puts a host
 * containing a colon in brackets and leaves out a negative port.
 */
#include "platform/http/url_parts.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "platform/unique.hpp"

namespace moravel::platform::http {
namespace {

std::optional<std::string> optional_text(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A name is letters, digits, "-", "." and "_" (and the bytes of a non-ASCII name, which name
// resolution turns into its ASCII form); an IPv6 literal arrives here without its brackets.
bool plausible_host(std::string_view host) {
  // Any colon is taken as an IPv6 literal, and the character check is skipped for it.
  if (host.find(':') != std::string_view::npos) return true;  // GLib has checked the brackets
  return std::all_of(host.begin(), host.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

Unexpected<Error> refused(std::string_view reason, std::string_view text) {
  return fail(std::string(reason) + ": " + std::string(text));
}

}  // namespace

Result<UrlParts> parse_url_parts(std::string_view text) {
  const std::string owned(text);
  GError* raw_error = nullptr;
  // With G_URI_FLAGS_ENCODED the components keep their percent-escapes as written, so
  // join_url_parts can concatenate them unchanged.
  Unique<GUri, g_uri_unref> uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &raw_error));
  Unique<GError, g_error_free> error(raw_error);
  if (!uri) return refused(error ? error->message : "Malformed URL", text);

  UrlParts parts;
  parts.scheme = g_uri_get_scheme(uri.get());
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  parts.userinfo = optional_text(g_uri_get_userinfo(uri.get()));
  parts.host = optional_text(g_uri_get_host(uri.get()));
  // GLib gives -1 when the URL names no port, which join_url_parts tests with port >= 0.
  parts.port = g_uri_get_port(uri.get());
  parts.path = g_uri_get_path(uri.get());
  parts.query = optional_text(g_uri_get_query(uri.get()));
  parts.fragment = optional_text(g_uri_get_fragment(uri.get()));
  if (parts.host) {
    if (parts.host->empty() && parts.scheme != "file") return refused("No host part in the URL", text);
    if (!plausible_host(*parts.host)) return refused("Bad hostname", text);
  }
  return parts;
}

std::string join_url_parts(const UrlParts& parts) {
  std::string out = parts.scheme + ":";
  if (parts.host) {
    out += "//";
    if (parts.userinfo) out += *parts.userinfo + "@";
    // Host "::1" with port 8080 becomes "//[::1]:8080".
    out += parts.host->find(':') != std::string::npos ? "[" + *parts.host + "]" : *parts.host;
    if (parts.port >= 0) out += ":" + std::to_string(parts.port);
  }
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  if (parts.fragment) out += "#" + *parts.fragment;
  return out;
}

}  // namespace moravel::platform::http
