// Presses keys through the compositor's own input, as a keyboard would, while a window of its
// own holds the focus. For end-to-end tests on the KDE compositor, which lets a client inject
// input through its fake-input protocol when permission checks are off.
//
//   moravel-kwin-keys        (GDK_BACKEND=wayland, WAYLAND_DISPLAY naming the compositor)
//
// Shows a window titled "moravel key presser" and prints, one per line:
//   ready             the window is mapped and the fake-input global is bound
//   focus-in          the window got the keyboard focus; focus-out when it lost it
//   key NAME          a key press reached the window (NAME is the keyval's name)
//   pressed           the keys of a "press" command were sent and the compositor has read them
// It reads commands from standard input:
//   press CODE...     presses the evdev key codes in order, then releases them in reverse
//   quit              exits
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

struct Presser {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  org_kde_kwin_fake_input* fake_input = nullptr;
  bool mapped = false;
  bool announced = false;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto& presser = *static_cast<Presser*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < 4) return;
  presser.fake_input =
      static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

// The fake-input global, bound on a queue of our own so that GDK's dispatching never sees it.
bool bind_fake_input(Presser& presser) {
  presser.queue = wl_display_create_queue(presser.display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(presser.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), presser.queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  wl_registry_add_listener(registry, &registry_listener, &presser);
  wl_display_roundtrip_queue(presser.display, presser.queue);
  if (presser.fake_input == nullptr) return false;
  org_kde_kwin_fake_input_authenticate(presser.fake_input, "moravel end-to-end tests", "types a global shortcut");
  wl_display_roundtrip_queue(presser.display, presser.queue);
  return true;
}

void press(Presser& presser, const std::vector<uint32_t>& codes) {
  constexpr uint32_t released = 0;
  constexpr uint32_t pressed = 1;
  for (uint32_t code : codes) org_kde_kwin_fake_input_keyboard_key(presser.fake_input, code, pressed);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    org_kde_kwin_fake_input_keyboard_key(presser.fake_input, *code, released);
  }
  // A round trip on our queue: the compositor has read every request above once it answers.
  wl_display_roundtrip_queue(presser.display, presser.queue);
  say("pressed");
}

void announce_when_ready(Presser& presser) {
  if (presser.announced || !presser.mapped || presser.fake_input == nullptr) return;
  presser.announced = true;
  say("ready");
}

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& presser = *static_cast<Presser*>(data);
  gchar* raw = nullptr;
  if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::istringstream line(raw);
  g_free(raw);
  std::string verb;
  line >> verb;
  if (verb == "press") {
    std::vector<uint32_t> codes;
    for (uint32_t code = 0; line >> code;) codes.push_back(code);
    press(presser, codes);
  } else if (verb == "quit") {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer data) {
  auto& presser = *static_cast<Presser*>(data);
  presser.mapped = true;
  announce_when_ready(presser);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer) {
  say("focus-in");
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer) {
  say("focus-out");
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  const gchar* name = gdk_keyval_name(event->keyval);
  say(std::string("key ") + (name != nullptr ? name : "?"));
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!GDK_IS_WAYLAND_DISPLAY(gdk_display)) {
    std::fprintf(stderr, "%s: needs a Wayland display (GDK_BACKEND=wayland)\n", argv[0]);
    return 2;
  }
  Presser presser;
  presser.display = gdk_wayland_display_get_wl_display(gdk_display);
  if (!bind_fake_input(presser)) {
    std::fprintf(stderr, "%s: the compositor offers no fake-input global\n", argv[0]);
    return 1;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "moravel key presser");
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), &presser);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  gtk_widget_show_all(window);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_command, &presser);
  gtk_main();
  g_io_channel_unref(input);
  return EXIT_SUCCESS;
}
