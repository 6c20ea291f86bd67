#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cassert>
#include <memory>
#include <vector>

#include "platform/main_loop.hpp"
#include "platform/menu.hpp"
#include "platform/menu_accelerator.hpp"
#include "platform/signal.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

constexpr const char* menu_bar_key = "moravel-menu-bar";

// What the menu bar of one window needs after it is built. Owned by the window (object data)
// and by every item's activation closure, so it outlives whichever goes last.
struct MenuBarState {
  WebViewWindow* window = nullptr;
  GtkWidget* bar = nullptr;  // owned by the window's box
  GObjectPtr<GtkAccelGroup> accelerators;
  bool installed = false;
  MenuEventListener listener;
};

using StatePtr = std::shared_ptr<MenuBarState>;

void free_state(gpointer data) noexcept { delete static_cast<StatePtr*>(data); }

StatePtr state_of(WebViewWindow& window) {
  auto* held = static_cast<StatePtr*>(g_object_get_data(G_OBJECT(window.native().window), menu_bar_key));
  return held != nullptr ? *held : nullptr;
}

void on_activation(GtkWidget* item, const StatePtr& state, std::function<void(MenuBarState&)> run) {
  connect_signal<void(GtkMenuItem*)>(GTK_MENU_ITEM(item), "activate",
                                     [state, run = std::move(run)](GtkMenuItem*) { run(*state); });
}

guint keyval_of(char key) noexcept {
  if (key >= '0' && key <= '9') return GDK_KEY_0 + static_cast<guint>(key - '0');
  return GDK_KEY_a + static_cast<guint>(key - 'A');
}

GdkModifierType modifiers_of(const Accelerator& accelerator) noexcept {
  unsigned mask = 0;
  if (accelerator.has(Modifier::Control)) mask |= GDK_CONTROL_MASK;
  if (accelerator.has(Modifier::Alt)) mask |= GDK_MOD1_MASK;
  if (accelerator.has(Modifier::Shift)) mask |= GDK_SHIFT_MASK;
  return static_cast<GdkModifierType>(mask);
}

GtkWidget* labelled_item(std::string_view label) {
  return gtk_menu_item_new_with_mnemonic(mnemonic_label(label).c_str());
}

GtkWidget* custom_item(const CustomMenuItem& spec, const StatePtr& state) {
  GtkWidget* item = labelled_item(spec.label);
  gtk_widget_set_sensitive(item, spec.enabled ? TRUE : FALSE);
  if (spec.accelerator) {
    // A text that does not parse leaves the item without an accelerator, silently.
    if (auto accelerator = parse_accelerator(*spec.accelerator)) {
      gtk_widget_add_accelerator(item, "activate", state->accelerators.get(), keyval_of(accelerator->key),
                                 modifiers_of(*accelerator), GTK_ACCEL_VISIBLE);
    }
  }
  on_activation(item, state, [id = spec.id](MenuBarState& bar) {
    const MenuEventListener listener = bar.listener;  // a copy: the listener may replace itself
    if (listener) listener(id);
  });
  return item;
}

// The editing items show their keys but leave the keys to the web view, which handles them
// itself; choosing the item from the menu runs the same editing command.
GtkWidget* editing_item(StandardMenuItem kind, const char* command, char key, const StatePtr& state) {
  GtkWidget* item = labelled_item(standard_label(kind));
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keyval_of(key), GDK_CONTROL_MASK);
  on_activation(item, state, [command](MenuBarState& bar) {
    webkit_web_view_execute_editing_command(bar.window->native().web_view, command);
  });
  return item;
}

GtkWidget* standard_item(StandardMenuItem kind, const StatePtr& state) {
  switch (kind) {
    case StandardMenuItem::Separator: return gtk_separator_menu_item_new();
    case StandardMenuItem::Cut: return editing_item(kind, WEBKIT_EDITING_COMMAND_CUT, 'X', state);
    case StandardMenuItem::Copy: return editing_item(kind, WEBKIT_EDITING_COMMAND_COPY, 'C', state);
    case StandardMenuItem::Paste: return editing_item(kind, WEBKIT_EDITING_COMMAND_PASTE, 'V', state);
    case StandardMenuItem::SelectAll: return editing_item(kind, WEBKIT_EDITING_COMMAND_SELECT_ALL, 'A', state);
    case StandardMenuItem::Undo:
    case StandardMenuItem::Redo:
    case StandardMenuItem::Minimize:
    case StandardMenuItem::Maximize:
    case StandardMenuItem::CloseWindow: break;
  }
  // Shown for familiarity only: these do nothing here.
  GtkWidget* item = labelled_item(standard_label(kind));
  gtk_widget_set_sensitive(item, FALSE);
  return item;
}

GtkWidget* about_item(const AboutMenuItem& spec, const StatePtr& state) {
  GtkWidget* item = labelled_item(about_label());
  on_activation(item, state,
                [metadata = spec.metadata](MenuBarState& bar) { show_about_dialog(metadata, bar.window); });
  return item;
}

GtkWidget* build_item(const MenuItem& item, const StatePtr& state) {
  if (const auto* custom = std::get_if<CustomMenuItem>(&item)) return custom_item(*custom, state);
  if (const auto* about = std::get_if<AboutMenuItem>(&item)) return about_item(*about, state);
  return standard_item(std::get<StandardMenuItem>(item), state);
}

// The items of `menu` that can be chosen and whose access key is `key` (lower case).
std::vector<GtkWidget*> items_with_access_key(GtkMenuShell* menu, guint key) {
  std::vector<GtkWidget*> found;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* node = children; node != nullptr; node = node->next) {
    auto* item = static_cast<GtkWidget*>(node->data);
    if (!GTK_IS_MENU_ITEM(item) || !gtk_widget_is_sensitive(item) || !gtk_widget_get_visible(item)) continue;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_LABEL(label) && gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) == key) found.push_back(item);
  }
  g_list_free(children);
  return found;
}

// A submenu opened from the keyboard (F10, or an arrow along the bar) has none of its items
// selected, and while none is the toolkit hands every key press on to the menu bar: a letter is
// then looked up among the bar's access keys, never the open submenu's, and nothing happens.
// Look it up in the open submenu first. Once an item is selected the toolkit's own lookup
// applies, so this steps aside.
gboolean on_submenu_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) noexcept {
  auto* menu = GTK_MENU_SHELL(widget);
  if (gtk_menu_shell_get_selected_item(menu) != nullptr) return FALSE;
  if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  const std::vector<GtkWidget*> items = items_with_access_key(menu, gdk_keyval_to_lower(event->keyval));
  if (items.empty()) return FALSE;
  if (items.size() == 1) {
    // The toolkit's own path for an access key: choose the item and close the menus.
    gtk_widget_mnemonic_activate(items.front(), FALSE);
  } else {
    // Several items share the letter: select the first, and the toolkit cycles from there.
    gtk_menu_shell_select_item(menu, items.front());
  }
  return TRUE;
}

GtkWidget* build_submenu(const Submenu& spec, const StatePtr& state) {
  GtkWidget* top = labelled_item(spec.label);
  gtk_widget_set_sensitive(top, spec.enabled ? TRUE : FALSE);
  GtkWidget* menu = gtk_menu_new();
  g_signal_connect(menu, "key-press-event", G_CALLBACK(on_submenu_key_press), nullptr);
  for (const MenuItem& item : spec.items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(item, state));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  return top;
}

}  // namespace

void attach_menu_bar(WebViewWindow& window) {
  assert(on_gui_thread());
  WebViewWindow::Native& native = window.native();
  auto state = std::make_shared<MenuBarState>();
  state->window = &window;
  state->bar = gtk_menu_bar_new();
  state->accelerators = GObjectPtr<GtkAccelGroup>(gtk_accel_group_new());
  gtk_window_add_accel_group(GTK_WINDOW(native.window), state->accelerators.get());
  gtk_box_pack_start(GTK_BOX(native.box), state->bar, FALSE, FALSE, 0);
  g_object_set_data_full(G_OBJECT(native.window), menu_bar_key, new StatePtr(std::move(state)), free_state);
}

Result<void> install_menu(WebViewWindow& window, const Menu& menu) {
  assert(on_gui_thread());
  const StatePtr state = state_of(window);
  if (!state) return fail("the window has no menu bar");
  if (state->installed) return fail("the window already has its menu");
  if (auto valid = validate_menu(menu); !valid) return valid;
  for (const Submenu& submenu : menu.submenus) {
    gtk_menu_shell_append(GTK_MENU_SHELL(state->bar), build_submenu(submenu, state));
  }
  state->installed = true;
  gtk_widget_show_all(state->bar);
  return {};
}

Result<void> set_menu_event_listener(WebViewWindow& window, MenuEventListener listener) {
  assert(on_gui_thread());
  const StatePtr state = state_of(window);
  if (!state) return fail("the window has no menu bar");
  state->listener = std::move(listener);
  return {};
}

}  // namespace moravel::platform
