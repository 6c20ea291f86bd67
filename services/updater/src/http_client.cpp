#include "updater/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/unique.hpp"

#ifndef MORAVEL_UPDATER_VERSION
#define MORAVEL_UPDATER_VERSION "0"
#endif

namespace moravel::updater {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_success(long status) { return status >= 200 && status <= 299; }

struct Transfer {
  CURL* handle = nullptr;
  const std::function<bool(const char*, std::size_t)>* on_body = nullptr;
  bool rejected_status = false;  // stopped because the status was not 2xx
  bool sink_refused = false;     // stopped because on_body returned false
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    transfer->rejected_status = true;
    return 0;
  }
  std::size_t bytes = size * count;
  if (!(*transfer->on_body)(data, bytes)) {
    transfer->sink_refused = true;
    return 0;
  }
  return bytes;
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// libcurl reads only the lower-case http_proxy (a CGI concern); a desktop program honours
// HTTP_PROXY as well, for the plain-http endpoints that the insecure-transport option allows.
void apply_upper_case_http_proxy(CURL* handle, const std::string& url) {
  if (!url.starts_with("http://") || env("http_proxy") != nullptr) return;
  if (const char* proxy = env("HTTP_PROXY")) curl_easy_setopt(handle, CURLOPT_PROXY, proxy);
}

}  // namespace

void use_certificate_locations(TransportOptions& options) {
  const char* file = env("SSL_CERT_FILE");
  const char* dir = env("SSL_CERT_DIR");
  options.ca_file = file != nullptr ? file : "/etc/ssl/certs/ca-certificates.crt";
  options.ca_dir = dir != nullptr ? dir : "/etc/ssl/certs";
}

std::string_view updater_user_agent() noexcept { return "moravel-updater/" MORAVEL_UPDATER_VERSION; }

HttpOutcome http_get(const std::string& url, std::string_view accept, const TransportOptions& transport,
                     const std::function<bool(const char*, std::size_t)>& on_body) {
  global_init();
  HttpOutcome outcome;
  Unique<CURL, curl_easy_cleanup> handle(curl_easy_init());
  if (!handle) {
    outcome.error = "could not create an HTTP client";
    return outcome;
  }
  CURL* curl = handle.get();
  Unique<curl_slist, curl_slist_free_all> headers(
      curl_slist_append(nullptr, fmt::format("Accept: {}", accept).c_str()));
  Transfer transfer{curl, &on_body};
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string user_agent(updater_user_agent());

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  const char* protocols = transport.allow_plain_http ? "http,https" : "https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(transport.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, low_speed_limit);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(transport.low_speed_time.count()));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // required for use from several threads
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (!transport.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, transport.ca_file.c_str());
  if (!transport.ca_dir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, transport.ca_dir.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, transport.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, transport.accept_invalid_hostnames ? 0L : 2L);
  apply_upper_case_http_proxy(curl, url);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
  // A final error status is an answer, even when the connection broke after it.
  if (code == CURLE_OK || transfer.rejected_status || outcome.status >= 400) return outcome;
  std::string detail = error_buffer[0] != '\0' ? fmt::format("{}: {}", curl_easy_strerror(code), error_buffer)
                                               : std::string(curl_easy_strerror(code));
  if (transfer.sink_refused) detail = "out of memory while receiving the response body";
  outcome.failed_in_body = is_success(outcome.status);
  outcome.error = outcome.failed_in_body ? fmt::format("error reading the response body: {}", detail)
                                         : fmt::format("error sending request for url ({}): {}", url, detail);
  return outcome;
}

}  // namespace moravel::updater
