#include "shell/plugins.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/utf8.h"
#include "platform/folders.h"
#include "shell/dialogs.h"

namespace qv::shell {
namespace {

using Json = nlohmann::json;
using app::Answer;

std::string text_arg(const Json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_arg(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Not a number counts as 0, which the window refuses as a size.
double number_arg(const Json& args, const char* key) {
  if (!args.is_object()) return 0.0;
  const auto it = args.find(key);
  return it != args.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::vector<FileFilter> filters_arg(const Json& args) {
  std::vector<FileFilter> filters;
  if (!args.is_object()) return filters;
  const auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return filters;
  for (const Json& f : *it) {
    if (!f.is_object()) continue;
    FileFilter filter{text_arg(f, "name"), {}};
    if (const auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
      for (const Json& e : *ext) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

app::AnswerJson path_json(const std::filesystem::path& p) { return base::decode_utf8_lossy(p.native()); }

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

Answer app_data_dir_answer() {
  const auto folder = platform::app_data_folder();
  if (!folder) return Answer::failure(folder.error());
  return Answer::success(path_json(*folder));
}

Answer join_answer(const Json& args) {
  const auto it = args.is_object() ? args.find("paths") : args.end();
  if (it == args.end() || !it->is_array()) return Answer::failure("join needs a list of paths");
  std::filesystem::path joined;
  for (const Json& part : *it) {
    if (!part.is_string()) return Answer::failure("join needs a list of paths");
    joined /= part.get<std::string>();
  }
  return Answer::success(path_json(joined));
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return std::string(command) + " not allowed: the window has no permission for it";
}

Plugins::Plugins(const ui::AppContext& context, WidgetWindow& window, std::function<void(int)> exit)
    : context_(context), window_(window), exit_(std::move(exit)) {}

void Plugins::call(const PluginMessage& m, const app::Reply& reply) {
  const std::string command = ui::plugin_command(m.plugin, m.op);
  if (!ui::is_allowed(context_, command, "main", ui::Origin::local)) return reply(Answer::failure(not_allowed_text(command)));
  if (m.plugin == "dialog") return dialog(m, reply);
  if (command == "plugin:process|restart") return restart(reply);
  if (command == "plugin:app|version") return reply(Answer::success(context_.identity.version));
  if (command == "plugin:app|name") return reply(Answer::success(context_.package.name));
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") return reply(Answer::success(nullptr));
  if (command == "plugin:path|resolve_directory") {
    if (text_arg(m.args, "directory") != "appData") return reply(Answer::failure("unknown directory"));
    return reply(app_data_dir_answer());
  }
  if (command == "plugin:path|join") return reply(join_answer(m.args));
  if (command == "plugin:window|set_size") {
    const auto done = window_.set_logical_size(number_arg(m.args, "width"), number_arg(m.args, "height"));
    return reply(done ? Answer::success(nullptr) : Answer::failure(done.error()));
  }
  if (command == "plugin:window|start_dragging") {
    const auto done = window_.start_dragging();
    return reply(done ? Answer::success(nullptr) : Answer::failure(done.error()));
  }
  if (m.plugin == "updater") return reply(Answer::failure("Updates are not available in this build"));
  reply(Answer::failure(command + " not found"));
}

void Plugins::dialog(const PluginMessage& m, const app::Reply& reply) {
  if (m.op == "message") {
    MessageRequest request{text_arg(m.args, "title"), text_arg(m.args, "message"),
                           message_type(text_arg(m.args, "kind")), bool_arg(m.args, "cancel")};
    return show_message(window_.gtk(), request, [reply](bool ok) { reply(Answer::success(ok)); });
  }
  ChooserRequest request;
  request.title = text_arg(m.args, "title");
  request.filters = filters_arg(m.args);
  if (const std::string start = text_arg(m.args, "defaultPath"); !start.empty()) request.start = start;
  const bool save = m.op == "save";
  const bool multiple = !save && bool_arg(m.args, "multiple");
  request.multiple = multiple;
  request.action = save                                  ? GTK_FILE_CHOOSER_ACTION_SAVE
                   : bool_arg(m.args, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  show_chooser(window_.gtk(), request, [reply, multiple](std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return reply(Answer::success(nullptr));
    if (!multiple) return reply(Answer::success(path_json(paths.front())));
    app::AnswerJson list = app::AnswerJson::array();
    for (const auto& p : paths) list.push_back(path_json(p));
    reply(Answer::success(std::move(list)));
  });
}

void Plugins::restart(const app::Reply& reply) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return reply(Answer::failure("cannot find the program to restart: " + ec.message()));
  const std::string program = self.string();
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return reply(Answer::failure("cannot restart: " + why));
  }
  reply(Answer::success(nullptr));
  exit_(0);
}

}  // namespace qv::shell
