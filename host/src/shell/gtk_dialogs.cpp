/*
 * Asks the user for a folder or a save target with modal GTK file dialogs; each method sets up its
 * dialog and hands it to a shared helper that blocks in a nested main loop until the user
 * responds.
 */
#include "shell/shell.hpp"

namespace qorv::shell {

namespace {

// Takes over the dialog and destroys it whatever the response, so callers must not use it
// afterwards. Cancelling or closing it leaves the result empty.
std::optional<std::filesystem::path> run_chooser(GtkWidget* dialog) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Null when the selection has no local path; otherwise an allocated string, copied before it
    // is freed.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

std::optional<std::filesystem::path> GtkDialogs::pick_folder() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  return run_chooser(dialog);
}

std::optional<std::filesystem::path> GtkDialogs::save_file(const std::string& default_name,
                                                           const std::string& filter_name,
                                                           const std::string& filter_ext) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, default_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, filter_name.c_str());
  // The extension comes without its dot: "pdf" gives "*.pdf". The filter only narrows the listing;
  // a name typed without the extension comes back unchanged.
  gtk_file_filter_add_pattern(filter, ("*." + filter_ext).c_str());
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  return run_chooser(dialog);
}

}  // namespace qorv::shell
