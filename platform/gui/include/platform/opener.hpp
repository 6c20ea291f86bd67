#pragma once
// Hands an http, https or mailto URL to the desktop's default handler for its scheme; any other
// scheme is refused with an error.
// No shell and no command line are built from the URL.
#include <string>

#include "platform/result.hpp"

namespace moravel::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Result<void> open_url(const std::string& url) = 0;
};

// The GIO-backed opener.
class DesktopOpener final : public Opener {
 public:
  Result<void> open_url(const std::string& url) override;
};

}  // namespace moravel::platform
