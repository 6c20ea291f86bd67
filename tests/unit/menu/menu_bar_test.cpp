// The menu service on a real window, on a private display: what the bar shows, which keys it
// takes for itself and which it leaves to the page, and what reaches the listener.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../capture/private_display.hpp"
#include "menu/menu.hpp"
#include "platform/main_loop.hpp"
#include "platform/menu.hpp"
#include "platform/web_view_window.hpp"
#include "support/test_build_config.hpp"
#include "web_view_window_native.hpp"

namespace moravel {
namespace {

BuildConfig test_config() { return testing::test_build_config(); }

// gtk_container_get_children hands back a new list owned by the caller; only the list is freed,
// not the widgets in it.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* node = list; node != nullptr; node = node->next) out.push_back(GTK_WIDGET(node->data));
  g_list_free(list);
  return out;
}

// One menu item as the user sees it: label (mnemonic marks included), greyed out or not, the
// shortcut shown beside it, and whether the bar itself takes that shortcut.
struct Shown {
  std::string label;
  bool sensitive;
  std::string shortcut;
  bool bound;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << "{" << shown.label << ", " << (shown.sensitive ? "enabled" : "greyed") << ", " << shown.shortcut
             << (shown.bound ? " bound" : "") << "}";
}

// The label is allocated by GTK; g_autofree frees it after it has been copied into the returned
// string.
std::string key_text(guint key, GdkModifierType mods) {
  g_autofree gchar* text = gtk_accelerator_get_label(key, mods);
  return text;
}

// This is the predicate for gtk_accel_group_find: it matches the entry whose closure is the one
// passed in as wanted.
gboolean same_closure(GtkAccelKey*, GClosure* closure, gpointer wanted) noexcept { return closure == wanted; }

// The accelerator installed on the item, if any.
std::string bound_key(GtkWidget* item) {
  // The item's accel closures are walked, and each is looked up in its own group; the last match
  // wins, and the result is empty when nothing is bound.
  std::string bound;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* node = closures; node != nullptr; node = node->next) {
    auto* closure = static_cast<GClosure*>(node->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    if (GtkAccelKey* key = gtk_accel_group_find(group, same_closure, closure)) {
      bound = key_text(key->accel_key, key->accel_mods);
    }
  }
  g_list_free(closures);
  return bound;
}

Shown shown(GtkWidget* item) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return {"-", false, "", false};
  const std::string bound = bound_key(item);
  // The shortcut starts as the bound key, but an accel label's displayed accelerator overrides it.
  // Cut and Copy therefore show Ctrl+X and Ctrl+C while bound stays false.
  std::string shortcut = bound;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(child)) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
    if (key != 0) shortcut = key_text(key, mods);
  }
  // gtk_menu_item_get_label returns the raw label with mnemonic underscores, hence "Cu_t".
  return {gtk_menu_item_get_label(GTK_MENU_ITEM(item)), gtk_widget_get_sensitive(item) != FALSE, shortcut,
          !bound.empty()};
}

class MenuBarTest : public ::testing::Test {
 protected:
  // The display is started once for the suite. If it has no name, setup stops here, so SetUp fails
  // each test with the display's reason instead of crashing.
  static void SetUpTestSuite() {
    display_ = new testing::PrivateDisplay();
    if (display_->name().empty()) return;
    setenv("DISPLAY", display_->name().c_str(), 1);
    // Forcing the x11 backend makes GTK open the private X display named in DISPLAY.
    setenv("GDK_BACKEND", "x11", 1);
    platform::mark_gui_thread();
    // gtk_init_check reports failure instead of aborting when no display can be opened.
    gtk_ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(display_->name().empty()) << display_->failure();
    ASSERT_TRUE(gtk_ready_);
    // The directory is per process, so concurrent test runs do not share web view data.
    data_dir_ = std::filesystem::temp_directory_path() / ("moravel-menu-test-" + std::to_string(::getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(data_dir_); }

  std::unique_ptr<platform::WebViewWindow> make_window(bool with_bar) {
    platform::WebViewWindowOptions options;
    options.label = "main";
    options.title = "Moravel";
    options.url = "about:blank";
    options.width = 800;
    options.height = 600;
    options.data_dir = data_dir_ / "data";
    options.cache_dir = data_dir_ / "cache";
    platform::WebViewWindowHandlers handlers;
    handlers.decide_navigation = [](const platform::NavigationRequest&) { return true; };
    // Without the attach_menu_bar hook the window has no bar, which the refusal test relies on.
    if (with_bar) handlers.before_show.push_back(platform::attach_menu_bar);
    auto window = platform::WebViewWindow::create(options, std::move(handlers));
    EXPECT_TRUE(window) << window.error().message;
    // On failure the EXPECT above has already recorded the error, and callers ASSERT on the null
    // pointer.
    return window ? std::move(window).value() : nullptr;
  }

  static GtkWidget* bar_of(platform::WebViewWindow& window) {
    // The bar is the first child of the window's box, so front() assumes the window was made with
    // a bar.
    return children_of(window.native().box).front();  // packed at the start, above the web view
  }

  static testing::PrivateDisplay* display_;
  static bool gtk_ready_;
  std::filesystem::path data_dir_;
};

testing::PrivateDisplay* MenuBarTest::display_ = nullptr;
bool MenuBarTest::gtk_ready_ = false;

TEST_F(MenuBarTest, ShowsTheTreeWithItsShortcutsAndGreyedItems) {
  auto window = make_window(true);
  ASSERT_TRUE(window);
  ASSERT_TRUE(platform::install_menu(*window, application_menu(test_config())));
  GtkWidget* bar = bar_of(*window);
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  std::vector<std::string> tops;
  std::vector<std::vector<Shown>> menus;
  for (GtkWidget* top : children_of(bar)) {
    tops.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(top)));
    std::vector<Shown> items;
    for (GtkWidget* item : children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))) items.push_back(shown(item));
    menus.push_back(items);
  }
  EXPECT_EQ(tops, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  // Undo and Redo are greyed out and have no shortcut. The editing items show a shortcut but do
  // not bind it, so those keys go to the page. GTK labels the capture key as "Shift+Ctrl+Alt+O".
  const std::vector<std::vector<Shown>> expected = {
      {{"Capture a Thought", true, "Shift+Ctrl+Alt+O", true},
       {"-", false, "", false},
       {"Quit Moravel", true, "Ctrl+Q", true}},
      {{"Undo", false, "", false},
       {"Redo", false, "", false},
       {"-", false, "", false},
       {"Cu_t", true, "Ctrl+X", false},
       {"_Copy", true, "Ctrl+C", false},
       {"_Paste", true, "Ctrl+V", false},
       {"Select _All", true, "Ctrl+A", false}},
      {{"Reload", true, "Ctrl+R", true}},
      {{"_Minimize", false, "", false},
       {"Ma_ximize", false, "", false},
       {"-", false, "", false},
       {"C_lose Window", false, "", false}},
      {{"Moravel Website", true, "", false},
       {"Check for Updates\u2026", true, "", false},
       {"-", false, "", false},
       {"_About", true, "", false}},
  };
  EXPECT_EQ(menus, expected);
}

TEST_F(MenuBarTest, TakesOnlyItsOwnKeysAndReportsItsOwnItems) {
  auto window = make_window(true);
  ASSERT_TRUE(window);
  ASSERT_TRUE(platform::install_menu(*window, application_menu(test_config())));
  std::vector<std::string> heard;
  ASSERT_TRUE(platform::set_menu_event_listener(*window, [&heard](const std::string& id) { heard.push_back(id); }));
  // gtk_accel_groups_activate tries the accel groups attached to the toplevel and returns TRUE
  // only if one of them handled the key.
  GObject* toplevel = G_OBJECT(window->native().window);
  struct Key {
    guint keyval;
    GdkModifierType mods;
    bool taken;
  };
  const auto ctrl = GDK_CONTROL_MASK;
  // Ctrl+Alt+O without Shift is not taken, because the modifiers must match the bound accelerator
  // exactly.
  const Key keys[] = {
      {GDK_KEY_q, ctrl, true},
      {GDK_KEY_r, ctrl, true},
      {GDK_KEY_o, static_cast<GdkModifierType>(ctrl | GDK_MOD1_MASK | GDK_SHIFT_MASK), true},
      // The editing keys belong to the page.
      {GDK_KEY_x, ctrl, false},
      {GDK_KEY_c, ctrl, false},
      {GDK_KEY_v, ctrl, false},
      {GDK_KEY_a, ctrl, false},
      {GDK_KEY_o, static_cast<GdkModifierType>(ctrl | GDK_MOD1_MASK), false},
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(gdk_keyval_name(key.keyval));
    EXPECT_EQ(gtk_accel_groups_activate(toplevel, key.keyval, key.mods) != FALSE, key.taken);
  }
  // Items without accelerators report through the same listener when chosen.
  GtkWidget* help = children_of(bar_of(*window)).back();
  // Every Help item except separators and "_About" is activated directly, as if chosen.
  for (GtkWidget* item : children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(help)))) {
    if (!GTK_IS_SEPARATOR_MENU_ITEM(item) && std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) != "_About") {
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
  }
  // The three ids come from the keys in the order they were pressed, then the two Help items in
  // menu order. The editing keys produced nothing.
  EXPECT_EQ(heard, (std::vector<std::string>{"moravel:menu:quit", "moravel:menu:reload", "moravel:menu:capture",
                                             "moravel:menu:homepage", "moravel:menu:check-updates"}));
}

TEST_F(MenuBarTest, RefusesAWindowWithoutABarAndASecondMenu) {
  auto bare = make_window(false);
  ASSERT_TRUE(bare);
  // A window made without the before_show hook has no bar, so the install is refused.
  auto refused = platform::install_menu(*bare, application_menu(test_config()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the window has no menu bar");

  auto window = make_window(true);
  ASSERT_TRUE(window);
  ASSERT_TRUE(platform::install_menu(*window, application_menu(test_config())));
  auto again = platform::install_menu(*window, application_menu(test_config()));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "the window already has its menu");
  // The bar still has exactly its five top menus, so the refused second install added nothing.
  EXPECT_EQ(children_of(bar_of(*window)).size(), 5U);

  // This custom item has an empty id, which install_menu refuses.
  platform::Menu invalid{{platform::Submenu{"File", true, {platform::CustomMenuItem{"", "Nameless", true, {}}}}}};
  auto fresh = make_window(true);
  ASSERT_TRUE(fresh);
  auto bad = platform::install_menu(*fresh, invalid);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "a custom item in \"File\" has no id");
  // The refusal leaves the fresh bar empty, so validation fails before any item is added.
  EXPECT_TRUE(children_of(bar_of(*fresh)).empty()) << "a refused menu left items behind";
}

}  // namespace
}  // namespace moravel
