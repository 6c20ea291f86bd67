// A small toolkit window that offers one drag, as a file manager or an editor would: either a
// text/uri-list of the URIs given, or plain text. End-to-end tests drag from it with XTEST.
//
//   moravel-drag-source --uris URI...     offers text/uri-list, as the toolkit writes one
//   moravel-drag-source --uri-list BYTES  offers text/uri-list holding exactly BYTES, for lists
//                                         that other programs write (odd spacing, hosts)
//   moravel-drag-source --text TEXT       offers the toolkit's text targets
//
// The window is titled "moravel drag source", sits at the top left of the screen and prints
// "ready" once it is on screen and "drag-end" after each drag (with "failed" and the reason
// when the drop was refused).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Kind { Uris, RawUriList, Text };

struct Offer {
  Kind kind = Kind::Text;
  std::vector<std::string> items;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user_data) {
  const auto& offer = *static_cast<Offer*>(user_data);
  switch (offer.kind) {
    case Kind::Uris: {
      std::vector<gchar*> uris;
      for (const auto& item : offer.items) uris.push_back(const_cast<gchar*>(item.c_str()));
      uris.push_back(nullptr);
      gtk_selection_data_set_uris(data, uris.data());
      break;
    }
    case Kind::RawUriList: {
      const std::string& bytes = offer.items.front();
      gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                             reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
      break;
    }
    case Kind::Text: gtk_selection_data_set_text(data, offer.items.front().c_str(), -1); break;
  }
}

bool parse_kind(const char* option, Kind& kind) {
  if (std::strcmp(option, "--uris") == 0) {
    kind = Kind::Uris;
  } else if (std::strcmp(option, "--uri-list") == 0) {
    kind = Kind::RawUriList;
  } else if (std::strcmp(option, "--text") == 0) {
    kind = Kind::Text;
  } else {
    return false;
  }
  return true;
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
  std::puts("drag-end");
  std::fflush(stdout);
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  std::printf("failed %d\n", static_cast<int>(result));
  std::fflush(stdout);
  return TRUE;  // no snap-back animation
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Offer offer;
  if (argc < 3 || !parse_kind(argv[1], offer.kind)) {
    std::fprintf(stderr, "usage: %s --uris URI... | --uri-list BYTES | --text TEXT\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) offer.items.emplace_back(argv[i]);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "moravel drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  const bool uris = offer.kind != Kind::Text;
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(uris ? "files" : "text"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (uris) {
    gtk_target_list_add_uri_targets(targets, 0);
  } else {
    gtk_target_list_add_text_targets(targets, 0);
  }
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), &offer);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
