#pragma once

namespace moravel::platform {

// Makes pages' prefers-color-scheme follow the desktop: the freedesktop appearance setting read
// through the settings portal when one runs (and its changes, live), else the GTK theme.
// GUI thread, once.
void follow_desktop_color_scheme();

}  // namespace moravel::platform
