#pragma once
// The build-time table of commands the remote application may call. Anything not in it is
// refused; nothing is denied explicitly.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page_bridge/open_url_scope.hpp"
#include "page_bridge/url_pattern.hpp"
#include "platform/result.hpp"

namespace moravel::page_bridge {

namespace command {
inline constexpr std::string_view is_permission_granted = "plugin:notification|is_permission_granted";
inline constexpr std::string_view notify = "plugin:notification|notify";
inline constexpr std::string_view request_permission = "plugin:notification|request_permission";
inline constexpr std::string_view open_url = "plugin:opener|open_url";
inline constexpr std::string_view toggle_devtools = "plugin:webview|internal_toggle_devtools";
inline constexpr std::string_view set_zoom = "plugin:webview|set_webview_zoom";
}  // namespace command

struct PermissionEntry {
  std::string command;
  std::vector<std::string> windows;
  // Pages that may call: those under this pattern. There is no rule for the shell's own
  // built-in pages, so they match no entry.
  UrlPattern remote;
  std::optional<OpenUrlScope> scope;
};

class PermissionTable {
 public:
  explicit PermissionTable(std::vector<PermissionEntry> entries) : entries_(std::move(entries)) {}

  // The entry that allows `command` for a page at `origin` in the window `window_label`, if any.
  [[nodiscard]] const PermissionEntry* find(std::string_view command, std::string_view window_label,
                                            std::string_view origin) const;

  [[nodiscard]] const std::vector<PermissionEntry>& entries() const noexcept { return entries_; }

 private:
  std::vector<PermissionEntry> entries_;
};

// The shell's table for the app at `app_url`: notifications, opening https and mailto URLs,
// the web inspector toggle and the page zoom, for the `main` window only.
Result<PermissionTable> app_permission_table(std::string_view app_url);

}  // namespace moravel::page_bridge
