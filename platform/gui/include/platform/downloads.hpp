#pragma once
// Downloads of a window's web view. The web view never picks a destination by itself: every
// download is put to the handler first.
#include "platform/download_events.hpp"

namespace moravel::platform {

// GUI thread. Routes every download of the window's web view through `hooks` for as long as the
// window exists; downloads that start after the window is gone are cancelled.
void attach_downloads(WebViewWindow& window, DownloadHooks hooks);

}  // namespace moravel::platform
