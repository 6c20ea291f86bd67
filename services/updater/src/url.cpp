/*
 * Normalises endpoint URLs and fills their placeholders. parse_url splits a URL, rejoins the parts
 * without the path, query and fragment, then appends each of these percent-encoded with its own
 * set of bytes. Without a host, the three parts are appended unencoded. render_endpoint
 * substitutes the current version, target, arch and bundle type into each placeholder, in both its
 * percent-encoded and its literal spelling.
 */
#include "updater/url.hpp"

#include <fmt/format.h>

#include <optional>

#include "platform/http/url_parts.hpp"

namespace moravel::updater {
namespace {

bool in_path_set(unsigned char c) {
  // Control bytes, non-ASCII bytes and each listed character are encoded; all other bytes pass
  // through unchanged.
  return c < 0x20 || c >= 0x7f || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
}
bool in_query_set(unsigned char c) {
  return c < 0x20 || c >= 0x7f || c == ' ' || c == '"' || c == '<' || c == '>' || c == '\'';
}
bool in_fragment_set(unsigned char c) {
  return c < 0x20 || c >= 0x7f || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

template <class Predicate>
void append_encoded(std::string& out, std::string_view part, Predicate must_encode) {
  for (char c : part) {
    auto byte = static_cast<unsigned char>(c);
    if (must_encode(byte)) {
      out += fmt::format("%{:02X}", byte);
    } else {
      out.push_back(c);
    }
  }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the placeholder is
  // not expanded again.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

Result<std::string> parse_url(std::string_view text) {
  auto parts = MORAVEL_TRY(platform::http::parse_url_parts(text));
  const std::string path = parts.path;
  const std::optional<std::string> query = parts.query;
  const std::optional<std::string> fragment = parts.fragment;
  parts.path.clear();
  parts.query.reset();
  parts.fragment.reset();
  std::string out = platform::http::join_url_parts(parts);
  // A URL without a host is rebuilt from its parts with no encoding at all.
  if (!parts.host) return out + path + (query ? "?" + *query : "") + (fragment ? "#" + *fragment : "");
  if (path.empty()) out += "/";
  append_encoded(out, path, in_path_set);
  if (query) {
    out += "?";
    append_encoded(out, *query, in_query_set);
  }
  if (fragment) {
    out += "#";
    append_encoded(out, *fragment, in_fragment_set);
  }
  return out;
}

std::string_view url_scheme(std::string_view normalized_url) {
  // Without a ':', the whole string is returned.
  return normalized_url.substr(0, normalized_url.find(':'));
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  // '+' becomes %2B, so "1.0.0+b" is not read as containing a space in a query.
  append_encoded(out, version, [](unsigned char c) { return c < 0x20 || c >= 0x7f || c == '+'; });
  return out;
}

std::string render_endpoint(std::string_view url, const EndpointValues& values) {
  std::string version = percent_encode_version(values.current_version);
  std::string out(url);
  // Braces in the path become %7B and %7D, while the query set leaves them as they are, so both
  // spellings must be replaced.
  replace_all(out, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(out, "%7B%7Btarget%7D%7D", values.target);
  replace_all(out, "%7B%7Barch%7D%7D", values.arch);
  replace_all(out, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
  replace_all(out, "{{current_version}}", version);
  replace_all(out, "{{target}}", values.target);
  replace_all(out, "{{arch}}", values.arch);
  replace_all(out, "{{bundle_type}}", values.bundle_type);
  return out;
}

}  // namespace moravel::updater
