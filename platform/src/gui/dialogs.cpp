/*
 * Shows a modal message dialog on the GUI thread and reports, through a callback, whether the OK
 * response was chosen. show_message_dialog_async posts the work to the main loop; build_and_show
 * builds the GTK dialog, makes its message labels selectable and connects a response handler that
 * destroys the dialog and answers once.
 */
#include "platform/dialogs.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "platform/main_loop.hpp"
#include "platform/signal.hpp"

namespace moravel::platform {
namespace {

// Info falls through to the final return, so any value not listed also becomes GTK_MESSAGE_INFO.
GtkMessageType gtk_type(MessageType type) {
  switch (type) {
    case MessageType::Warning: return GTK_MESSAGE_WARNING;
    case MessageType::Error: return GTK_MESSAGE_ERROR;
    case MessageType::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

void make_labels_selectable(GtkWidget* widget, gpointer) noexcept {
  if (GTK_IS_LABEL(widget)) gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
}

void build_and_show(const MessageDialogRequest& request, std::function<void(bool)> answered) {
  // The "%s" format takes the title as an argument, so percent signs in it are shown as they are;
  // custom buttons replace the single OK button.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, gtk_type(request.type),
                             request.buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", request.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (request.buttons) {
    // The first button answers true and the second false; closing the window gives neither
    // response, so it answers false.
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons->first.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons->second.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  gtk_container_foreach(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                        make_labels_selectable, nullptr);
  // The response handler owns the callback; a destroyed dialog always emits a response first.
  // Only the first response counts, even one emitted while the dialog is being destroyed.
  connect_signal<void(GtkDialog*, gint)>(
      GTK_DIALOG(dialog), "response",
      [answered = std::move(answered), done = false](GtkDialog* source, gint response) mutable {
        if (std::exchange(done, true)) return;
        // Moved out before the dialog is destroyed, so the call below uses a local copy rather
        // than the handler's captured state.
        auto once = std::move(answered);
        gtk_widget_destroy(GTK_WIDGET(source));
        if (once) once(response == GTK_RESPONSE_OK);
      });
  gtk_widget_show(dialog);
}

}  // namespace

void show_message_dialog_async(MessageDialogRequest request, std::function<void(bool)> answered) {
  post_to_gui([request = std::move(request), answered = std::move(answered)]() mutable {
    // The request is read in place while the callback is handed on; both live in this posted
    // closure.
    build_and_show(request, std::move(answered));
  });
}

}  // namespace moravel::platform
