#include <gtk/gtk.h>

#include <cassert>

#include "platform/about.hpp"
#include "platform/main_loop.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// Close, Escape and the window's close button all answer; each ends the box.
void on_response(GtkDialog* dialog, gint, gpointer) noexcept { gtk_widget_destroy(GTK_WIDGET(dialog)); }

}  // namespace

void show_about_dialog(const AboutMetadata& metadata, WebViewWindow* parent) {
  assert(on_gui_thread());
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, metadata.name.c_str());
  gtk_about_dialog_set_version(about, metadata.version.c_str());
  gtk_about_dialog_set_copyright(about, metadata.copyright.c_str());
  // The link reads as the URL itself: the toolkit would otherwise label it "Website".
  gtk_about_dialog_set_website(about, metadata.website.c_str());
  gtk_about_dialog_set_website_label(about, metadata.website.c_str());
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  if (parent != nullptr) {
    // Without a logo of its own the box would show the toolkit's missing-image glyph; the
    // window's icon is the program's icon.
    if (GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(parent->native().window)); icon != nullptr) {
      gtk_about_dialog_set_logo(about, icon);
    }
    gtk_window_set_transient_for(window, GTK_WINDOW(parent->native().window));
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace moravel::platform
