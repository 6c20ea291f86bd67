// A GTK module that misuses GTK and GLib, as a faulty module a desktop names in GTK_MODULES
// would. End-to-end tests load it into the shell by its path to make the libraries themselves
// report criticals inside the running shell:
//
//   while GTK starts, on the GUI thread: GTK's "gtk_widget_show: assertion 'GTK_IS_WIDGET
//   (widget)' failed" under the domain Gtk, and a debug message under the domain
//   moravel-test-module;
//   once the main loop runs, from a thread of its own: GLib's "g_variant_new_string: assertion
//   'string != NULL' failed" under the domain GLib.
#include <gtk/gtk.h>

namespace {

gpointer misuse_glib(gpointer) {
  g_variant_new_string(nullptr);
  return nullptr;
}

gboolean from_another_thread(gpointer) {
  g_thread_unref(g_thread_new("faulty-module", misuse_glib, nullptr));
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  gtk_widget_show(nullptr);
  g_log("moravel-test-module", G_LOG_LEVEL_DEBUG, "a debug message from the module");
  g_idle_add(from_another_thread, nullptr);
}
