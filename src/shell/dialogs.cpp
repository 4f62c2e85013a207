/*
 * Shows GTK's native file chooser and message box without blocking the caller. Each show function
 * moves the caller's callback into a small heap state and passes it to the dialog's "response"
 * signal. The response handler takes that state back, releases the dialog and then calls the
 * callback, so a dialog answers once.
 */
#include "shell/dialogs.h"

#include <memory>

namespace qv::shell {
namespace {

struct ChooserState {
  std::function<void(std::vector<std::filesystem::path>)> done;
};

// The chooser hands over both the list and its files, so they are released together once the paths
// are copied out.
std::vector<std::filesystem::path> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    auto* file = static_cast<GFile*>(it->data);
    // Files without a local path (remote locations) are no file-system choice.
    if (char* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Any response but accept leaves the list empty, which is how the callback learns of a cancel. The
// paths are read before the dialog's reference is given up.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserState> state(static_cast<ChooserState*>(data));
  std::vector<std::filesystem::path> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  state->done(std::move(paths));
}

// Builds one glob for each extension, with a bracket pair for each letter and other characters as
// they are: "mp3" becomes "*.[mM][pP]3". The chooser takes over the new filters, so nothing is
// released here.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // Matches either case, as the platform's own dialogs do.
      std::string pattern = "*.";
      for (const char c : ext) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower == upper) {
          pattern += c;
        } else {
          pattern += '[';
          pattern += lower;
          pattern += upper;
          pattern += ']';
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct MessageState {
  std::function<void(bool)> done;
};

// Closing the box by its window button or with Escape is not an OK response and so counts as
// false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageState> state(static_cast<MessageState*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  state->done(response == GTK_RESPONSE_OK);
}

}  // namespace

void show_chooser(GtkWindow* owner, const ChooserRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), owner, request.action,
                                  nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
  if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  if (request.start) {
    // The error code form keeps a missing or unreadable start path from throwing; such a path
    // counts as a file.
    std::error_code ec;
    if (std::filesystem::is_directory(*request.start, ec)) {
      gtk_file_chooser_set_current_folder(chooser, request.start->c_str());
    } else if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      // For saving, "/home/me/out.png" opens "/home/me" with "out.png" typed in as the name. A
      // bare "out.png" has no parent, so the folder stays the chooser's own choice.
      if (request.start->has_parent_path()) gtk_file_chooser_set_current_folder(chooser, request.start->parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, request.start->filename().c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, request.start->c_str());
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), new ChooserState{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_message(GtkWindow* owner, const MessageRequest& request, std::function<void(bool)> done) {
  // The text goes in as an argument to "%s", so percent signs in it are shown as they are instead
  // of being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), request.type,
                                             request.with_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageState{std::move(done)});
  gtk_widget_show(dialog);
}

}  // namespace qv::shell
