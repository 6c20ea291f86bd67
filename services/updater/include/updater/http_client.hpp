#pragma once
// The updater's HTTP client (libcurl): one GET at a time, built the same way for the manifest
// and for the package.
//
// Every request carries the fixed User-Agent "moravel-updater/<version>" and the given Accept
// header; redirects are followed (at most 10, http and https only); there is no timeout;
// proxies come from the environment (https_proxy/HTTPS_PROXY, http_proxy/HTTP_PROXY,
// all_proxy/ALL_PROXY, no_proxy/NO_PROXY). Certificates are checked against SSL_CERT_FILE and
// SSL_CERT_DIR as set in the environment when the request is made.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace moravel::updater {

struct TransportOptions {
  bool accept_invalid_certs = false;      // switches certificate verification off
  bool accept_invalid_hostnames = false;  // switches host-name verification off
};

struct HttpOutcome {
  long status = 0;                   // status of the final response; 0 when none arrived
  std::optional<std::string> error;  // transport failure, in the client's words
  bool failed_in_body = false;       // the failure came while a 2xx body was being read
};

// GETs `url`. The body of a 2xx response goes to `on_body` chunk by chunk in arrival order
// (returning false stops the transfer with an error); for any other status the transfer stops
// as soon as the status is known and `error` stays empty.
HttpOutcome http_get(const std::string& url, std::string_view accept, const TransportOptions& transport,
                     const std::function<bool(const char*, std::size_t)>& on_body);

std::string_view updater_user_agent() noexcept;

}  // namespace moravel::updater
