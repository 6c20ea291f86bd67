#pragma once
// Downloading a package into memory.
#include <cstddef>
#include <stop_token>
#include <string>

#include "platform/result.hpp"
#include "updater/byte_buffer.hpp"
#include "updater/http_client.hpp"

namespace moravel::updater {

// The largest package taken, enforced while the body arrives: the whole package is held in
// memory until its signature is checked, so an endless answer must not grow it until
// allocation fails. Ours weigh a few MiB (the shell uses the system's GTK and WebKitGTK), and
// even an AppImage that carried its own web engine would stay near 150 MiB.
inline constexpr std::size_t max_package_size = std::size_t{256} * 1024 * 1024;

// GET with "Accept: application/octet-stream"; the whole body in one buffer. A status outside
// 200-299 fails with "`Download request failed with status: 404 Not Found`" (the reason phrase
// being "<unknown status code>" for a number without one); a transport failure with the HTTP
// client's description; a body past `limit` with "the update package is larger than <limit>
// bytes".
Result<ByteBuffer> download_package(const std::string& url, const TransportOptions& transport, std::stop_token stop,
                                    std::size_t limit = max_package_size);

}  // namespace moravel::updater
