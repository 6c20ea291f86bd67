#pragma once
// One HTTP GET at a time, on the calling thread, over the HTTP stack the web view already loads
// into this process: GIO's TLS with the system's certificate authorities and GIO's default proxy
// resolver, which follows the desktop's proxy settings (the environment's proxy variables where
// the desktop sets none), as the page does.
//
// Redirects are followed (at most max_redirects), each one checked against the allowed schemes:
// https only, unless plain http is allowed. Responses are taken as the server sends them: no
// content coding is asked for or undone, so a package arrives byte for byte.
//
// A transfer ends early when its stop token is triggered (a quit), when connecting takes longer
// than the connect time-out, or when it stays below the low-speed limit for the low-speed time
// (transfer_watch.hpp). When get() returns, the calling thread is out of the network stack. GIO's
// TLS runs a handshake on one of GLib's pool threads; a cancelled one ends there by itself.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http/transfer_watch.hpp"

namespace moravel::platform::http {

struct TransportOptions {
  bool accept_invalid_certs = false;      // every certificate error but a wrong host is forgiven
  bool accept_invalid_hostnames = false;  // a certificate for another host is forgiven
  bool allow_plain_http = false;          // http URLs and redirects
  // One certificate (PEM) trusted on top of the system's authorities, for the hosts it names:
  // the development build's local server's. Empty in release builds.
  std::string extra_trusted_pem;
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds low_speed_time{30000};
  std::size_t low_speed_limit = 1024;  // bytes a second
  int max_redirects = 10;
  std::string user_agent;
};

struct Outcome {
  int status = 0;                    // status of the final response; 0 when none arrived
  std::optional<std::string> error;  // transport failure, in the client's words
  bool failed_in_body = false;       // the failure came while a 2xx body was being read
  bool stopped = false;              // the stop token ended the transfer
};

// Receives the body of a 2xx response chunk by chunk, in arrival order; false stops the transfer.
using BodySink = std::function<bool(const char* data, std::size_t size)>;

// GETs `url` with the given Accept header. For a status outside 200-299 the body is not read and
// `error` stays empty. The transport error reads "error sending request for url (<url>): <why>"
// before a response, "error reading the response body: <why>" after it.
Outcome get(const std::string& url, std::string_view accept, const TransportOptions& options, const BodySink& on_body,
            std::stop_token stop = {});

}  // namespace moravel::platform::http
