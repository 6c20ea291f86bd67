#pragma once
// The updater's HTTP client (libcurl): one GET at a time, built the same way for the manifest
// and for the package.
//
// Every request carries the fixed User-Agent "moravel-updater/<version>" and the given Accept
// header; redirects are followed (at most 10, https only unless plain http is allowed); proxies
// come from the environment (https_proxy/HTTPS_PROXY, http_proxy/HTTP_PROXY,
// all_proxy/ALL_PROXY, no_proxy/NO_PROXY). Certificates are checked against the CA file and
// directory given in the options; the process environment is only read, never written.
//
// A server that does not answer is given up on: connecting is limited in time, and so is a
// transfer that stays below low_speed_limit bytes a second; the total time is not, so that a
// large download on a slow but steady line completes.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace moravel::updater {

struct TransportOptions {
  bool accept_invalid_certs = false;      // switches certificate verification off
  bool accept_invalid_hostnames = false;  // switches host-name verification off
  bool allow_plain_http = false;          // http URLs and redirects (dangerousInsecureTransportProtocol)
  std::string ca_file;                    // empty: the client's built-in default
  std::string ca_dir;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds low_speed_time{30};
};

// Slower than this (bytes a second) for low_speed_time ends a transfer.
inline constexpr long low_speed_limit = 1024;

// SSL_CERT_FILE and SSL_CERT_DIR where set, else the system's bundle and directory.
void use_certificate_locations(TransportOptions& options);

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
