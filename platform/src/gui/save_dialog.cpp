#include "platform/save_dialog.hpp"

#include <gtk/gtk.h>

#include <cassert>

#include "platform/gobject_ptr.hpp"
#include "platform/main_loop.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

void apply_initial_state(GtkFileChooser* chooser, const SaveDialogRequest& request) {
  if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
  if (request.preselected) {
    // In save mode this opens the file's folder and puts its name into the name field.
    gtk_file_chooser_set_filename(chooser, request.preselected->c_str());
  } else if (request.name) {
    gtk_file_chooser_set_current_name(chooser, request.name->c_str());
  }
}

}  // namespace

std::optional<std::filesystem::path> run_save_dialog(WebViewWindow& owner, const SaveDialogRequest& request) {
  assert(on_gui_thread());
  // Null button labels give the toolkit's own "Save" and "Cancel".
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      request.title.c_str(), GTK_WINDOW(owner.native().window), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirm_overwrite ? TRUE : FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  apply_initial_state(chooser, request);

  // gtk_native_dialog_run spins a nested main loop until the user answers, so redraws, other
  // downloads and the page keep being served while the dialog is open.
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
  if (!chosen) return std::nullopt;  // a non-local location: nothing the shell can write to
  return std::filesystem::path(chosen.get());
}

}  // namespace moravel::platform
