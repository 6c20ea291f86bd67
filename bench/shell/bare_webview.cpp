// The floor for the shell benchmark: the least a GTK program needs to show a page in WebKitGTK.
// usage: bare_webview [--sandbox] [--spell LANGUAGE] URL [PEM-CERTIFICATE HOST]
// The options switch on what the shell does beyond the floor, to see what each one costs.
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
  WebKitWebContext* context = webkit_web_context_get_default();
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (g_str_equal(argv[arg], "--sandbox")) {
      webkit_web_context_set_sandbox_enabled(context, TRUE);
    } else if (g_str_equal(argv[arg], "--spell") && arg + 1 < argc) {
      const gchar* languages[] = {argv[++arg], nullptr};
      webkit_web_context_set_spell_checking_enabled(context, TRUE);
      webkit_web_context_set_spell_checking_languages(context, languages);
    } else {
      return 2;
    }
  }
  if (arg >= argc) return 2;
  const char* url = argv[arg];
  if (arg + 2 < argc) {
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[arg + 1], nullptr);
    if (certificate == nullptr) return 2;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[arg + 2]);
    g_object_unref(certificate);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 832);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(quit_on_delete), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}
