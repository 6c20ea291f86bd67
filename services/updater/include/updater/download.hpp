#pragma once
// Downloading a package into memory.
#include <cstddef>
#include <stop_token>
#include <string>

#include "platform/result.hpp"
#include "updater/byte_buffer.hpp"
#include "updater/http_client.hpp"

namespace moravel::updater {

// GET with "Accept: application/octet-stream"; the whole body in one buffer. A status outside
// 200-299 fails with "`Download request failed with status: 404 Not Found`" (the reason phrase
// being "<unknown status code>" for a number without one); a transport failure with the HTTP
// client's description.
Result<ByteBuffer> download_package(const std::string& url, const TransportOptions& transport, std::stop_token stop);

}  // namespace moravel::updater
