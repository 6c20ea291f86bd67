// The floor for the shell benchmark: the least a GTK program needs to show a page in WebKitGTK.
// usage: bare_webview URL [PEM-CERTIFICATE HOST]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean quit_on_delete(GtkWidget*, GdkEvent*, gpointer) noexcept {
  gtk_main_quit();
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc >= 4) {
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], nullptr);
    if (certificate == nullptr) return 2;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[3]);
    g_object_unref(certificate);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 832);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(quit_on_delete), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
