// Native dialogs, shown on the GTK thread; the choice is handed to a callback there.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct ChooserRequest {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  bool multiple = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start;  // a folder, or a file to preselect
};

// `done` receives the chosen paths, none when the user cancelled.
void show_chooser(GtkWindow* owner, const ChooserRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done);

struct MessageRequest {
  std::string title;
  std::string message;
  GtkMessageType type = GTK_MESSAGE_INFO;
  bool with_cancel = false;
};

// `done` receives true when the user chose OK.
void show_message(GtkWindow* owner, const MessageRequest& request, std::function<void(bool)> done);

}  // namespace qv::shell
