#pragma once
// The updater's requests: the platform's HTTP client (platform/http/client.hpp, the web view's
// own stack) with the updater's User-Agent, "moravel-updater/<version>", on every request.
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http/client.hpp"

namespace moravel::updater {

using TransportOptions = platform::http::TransportOptions;
using HttpOutcome = platform::http::Outcome;

// GETs `url` (see platform::http::get); `stop` ends it early (a quit).
HttpOutcome http_get(const std::string& url, std::string_view accept, const TransportOptions& transport,
                     const platform::http::BodySink& on_body, std::stop_token stop);

std::string_view updater_user_agent() noexcept;

}  // namespace moravel::updater
