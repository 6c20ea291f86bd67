#include "page_bridge/permissions.hpp"

#include <algorithm>

namespace moravel::page_bridge {

const PermissionEntry* PermissionTable::find(std::string_view command, std::string_view window_label,
                                             std::string_view origin) const {
  for (const PermissionEntry& entry : entries_) {
    if (entry.command != command) continue;
    if (std::find(entry.windows.begin(), entry.windows.end(), window_label) == entry.windows.end()) continue;
    if (entry.remote.matches(origin)) return &entry;
  }
  return nullptr;
}

Result<PermissionTable> app_permission_table(std::string_view app_url) {
  // The pattern is built from the URL as configured, minus the trailing slash of its root path.
  if (!app_url.empty() && app_url.back() == '/') app_url.remove_suffix(1);
  auto pattern = MORAVEL_TRY(UrlPattern::from_constructor_string(app_url));
  auto entry = [&pattern](std::string_view name, std::optional<OpenUrlScope> scope = std::nullopt) {
    return PermissionEntry{std::string(name), {"main"}, pattern, std::move(scope)};
  };
  // The zoom entry lets the page zoom keys work; without it every zoom request would be refused
  // and the keys would do nothing.
  return PermissionTable({
      entry(command::is_permission_granted),
      entry(command::notify),
      entry(command::request_permission),
      entry(command::open_url, OpenUrlScope::web_and_mail()),
      entry(command::toggle_devtools),
      entry(command::set_zoom),
  });
}

}  // namespace moravel::page_bridge
