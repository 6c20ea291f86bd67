#pragma once
// What can go wrong under a page: the main frame failing to load (no network, a refused
// connection, an untrusted certificate) and the web content process ending. GUI thread only.
#include <functional>
#include <string>

namespace moravel::platform {

class WebViewWindow;

struct LoadFailure {
  enum class Kind { Network, Tls };
  Kind kind = Kind::Network;
  std::string uri;
  std::string reason;  // plain words, for people
};

enum class ContentProcessEnd { Crashed, MemoryLimit };

struct WebViewHealthHandlers {
  std::function<void(const LoadFailure&)> load_failed;
  std::function<void(ContentProcessEnd)> content_process_ended;
  // An https page committed in the main frame.
  std::function<void(const std::string& uri)> page_committed;
};

void watch_web_view_health(WebViewWindow& window, WebViewHealthHandlers handlers);

// Shows built-in content in place of the page. Its document has an opaque origin, so it
// matches nothing the app's origin is granted.
void show_local_page(WebViewWindow& window, const std::string& html);
void load_url(WebViewWindow& window, const std::string& url);

// Calls `changed` on the GUI thread whenever the network's reachability changes.
void watch_network(std::function<void(bool available)> changed);

}  // namespace moravel::platform
