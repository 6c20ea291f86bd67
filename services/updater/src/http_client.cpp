/*
 * Sends the updater's HTTP GET requests through the platform client and stamps each one with the
 * updater's own User-Agent.
 */
#include "updater/http_client.hpp"

#ifndef MORAVEL_UPDATER_VERSION
#define MORAVEL_UPDATER_VERSION "0"
#endif

namespace moravel::updater {

std::string_view updater_user_agent() noexcept { return "moravel-updater/" MORAVEL_UPDATER_VERSION; }

HttpOutcome http_get(const std::string& url, std::string_view accept, const TransportOptions& transport,
                     const platform::http::BodySink& on_body, std::stop_token stop) {
  // This is a copy, so the caller's options keep their own user agent.
  TransportOptions options = transport;
  options.user_agent = std::string(updater_user_agent());
  return platform::http::get(url, accept, options, on_body, std::move(stop));
}

}  // namespace moravel::updater
