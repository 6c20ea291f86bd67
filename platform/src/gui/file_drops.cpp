// Files dropped on the web view never reach the page. The web view fetches a drag's data while
// it moves over the page (so drag motion still reaches it); the text/uri-list it fetched tells
// whether the drag carries files. A drop of files is finished here and becomes a FileDrop; any
// other drop (text, a link) goes on to the web view unchanged.
#include <gtk/gtk.h>

#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

constexpr const char* uri_list_target = "text/uri-list";

WebViewWindow::Native& native_of(gpointer data) { return *static_cast<WebViewWindow::Native*>(data); }

bool offers_uri_list(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string(uri_list_target);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

// Runs before the web view's own handler, which still gets the data.
void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user_data) noexcept {
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(uri_list_target)) return;
  auto& native = native_of(user_data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  native.drag = GObjectPtr<GdkDragContext>::ref(context);
  native.drag_paths = length > 0 && bytes != nullptr
                          ? file_paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(bytes),
                                                                      static_cast<std::size_t>(length)))
                          : std::vector<std::string>{};
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer user_data) noexcept {
  if (!offers_uri_list(context)) return FALSE;  // text and the like: the page's
  auto& native = native_of(user_data);
  const bool known = native.drag.get() == context && native.drag_paths.has_value();
  if (known && native.drag_paths->empty()) {
    native.drag.reset();
    native.drag_paths.reset();
    return FALSE;  // a link, not files: the page's
  }
  // Files, or a list whose content never arrived: never the page's. Nothing was done with the
  // files, so the source is told the drop did not succeed and deletes nothing.
  gtk_drag_finish(context, FALSE, FALSE, time);
  FileDrop drop{known ? std::move(*native.drag_paths) : std::vector<std::string>{}, x, y};
  native.drag.reset();
  native.drag_paths.reset();
  if (!drop.paths.empty() && native.handlers.files_dropped) native.handlers.files_dropped(drop);
  return TRUE;  // the web view's own drop handler does not run
}

}  // namespace

void connect_file_drops(WebViewWindow::Native& native) {
  g_signal_connect(native.web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), &native);
  g_signal_connect(native.web_view, "drag-drop", G_CALLBACK(on_drag_drop), &native);
}

}  // namespace moravel::platform
