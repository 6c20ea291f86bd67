#pragma once
// The milestones of a window's first page load, so that start-up can put the page's first
// request ahead of the work the page does not need. GUI thread only.
#include <functional>

namespace moravel::platform {

class WebViewWindow;

struct FirstLoadHandlers {
  std::function<void()> web_process_starting;  // the first web content process is being launched
  std::function<void()> started;               // the main frame's first request is under way
  std::function<void()> committed;             // its first response has arrived
  // Once, on a later turn of the loop after the first load finished or failed, or five seconds
  // after the page was requested if neither has happened by then (a server that never answers):
  // where the work goes that the page does not need for its first load, so that it does not
  // compete with the load for this process and the machine's processors.
  std::function<void()> settled;
};

// Call just before the page is requested, so that no milestone is missed; the wait for the
// deferred work is counted from this call.
void watch_first_load(WebViewWindow& window, FirstLoadHandlers handlers);

}  // namespace moravel::platform
