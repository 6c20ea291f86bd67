#include "updater/url.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "platform/unique.hpp"

namespace moravel::updater {
namespace {

bool in_path_set(unsigned char c) {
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
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

Result<std::string> parse_url(std::string_view text) {
  Unique<CURLU, curl_url_cleanup> handle(curl_url());
  if (!handle) return fail("out of memory while parsing a URL");
  std::string input(text);
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return fail(fmt::format("{}: {}", curl_url_strerror(code), text));
  char* raw = nullptr;
  code = curl_url_get(handle.get(), CURLUPART_URL, &raw, 0);
  Unique<char, curl_free> normal(raw);
  if (code != CURLUE_OK) return fail(fmt::format("{}: {}", curl_url_strerror(code), text));

  std::string_view url(normal.get());
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);  // no authority: nothing to normalise
  std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  std::string out(url.substr(0, authority_end));
  if (authority_end == std::string_view::npos) return out + "/";
  std::string_view rest = url.substr(authority_end);
  std::size_t fragment_start = rest.find('#');
  std::size_t query_start = rest.substr(0, fragment_start).find('?');
  std::size_t path_end = std::min(query_start, fragment_start);
  std::string_view path = rest.substr(0, path_end);
  if (path.empty()) out += "/";
  append_encoded(out, path, in_path_set);
  if (query_start != std::string_view::npos) {
    std::size_t query_end =
        fragment_start == std::string_view::npos ? std::string_view::npos : fragment_start - query_start;
    append_encoded(out, rest.substr(query_start, query_end), in_query_set);
  }
  if (fragment_start != std::string_view::npos) append_encoded(out, rest.substr(fragment_start), in_fragment_set);
  return out;
}

std::string_view url_scheme(std::string_view normalized_url) {
  return normalized_url.substr(0, normalized_url.find(':'));
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  append_encoded(out, version, [](unsigned char c) { return c < 0x20 || c >= 0x7f || c == '+'; });
  return out;
}

std::string render_endpoint(std::string_view url, const EndpointValues& values) {
  std::string version = percent_encode_version(values.current_version);
  std::string out(url);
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
