#pragma once
// A parsed absolute URL. Components keep their percent-encoding as written, a stray "%" too;
// the scheme is lower case after parsing.
#include <optional>
#include <string>
#include <string_view>

namespace moravel::platform {

struct Url {
  std::string text;  // the whole URL as given
  std::string scheme;
  std::optional<std::string> host;
  int port = -1;  // -1 when the URL names none
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Nothing when `text` is not an absolute URL.
  static std::optional<Url> parse(std::string_view text);
};

}  // namespace moravel::platform
