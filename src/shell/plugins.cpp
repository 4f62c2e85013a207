/*
 * Answers the page's plug-in calls. Each call is checked against the permission list and then
 * routed by plug-in name or full command; what is refused or unknown still gets a failure answer.
 * Dialogs and updates answer through callbacks, so they keep their own copy of the reply, while
 * the other commands answer before the call returns. The update service is built on first need and
 * kept, and work it hands back goes through the GTK main loop, guarded by a flag that the
 * destructor clears.
 */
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

// The download's notes to the page: {"kind":"started","total":N|null}, then
// {"kind":"progress","chunk":N} per received chunk.
constexpr std::string_view kUpdateProgressEvent = "update-download";

// A missing key, a value that is not text and args of null all read as an empty string, so callers
// cannot tell them from an empty text the page sent.
std::string text_arg(const Json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts: 1 or "true" reads as false.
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

// Skips malformed entries instead of refusing the call: {"name":"Images","extensions":["png",3]}
// gives the filter "Images" with "png" alone. A filter without usable extensions is still kept,
// with an empty list.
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

// JSON text must be UTF-8, but a file name here may hold any bytes. Invalid ones are replaced, so
// such a path, sent back by the page, no longer names the same file.
app::AnswerJson path_json(const std::filesystem::path& p) { return base::decode_utf8_lossy(p.native()); }

// An unknown or missing kind falls back to the plain information box.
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

// Joins by the rules of std::filesystem: ["/a","b"] gives "/a/b", but an absolute part discards
// what came before it, so ["/a","/c"] gives "/c". An empty list succeeds with an empty text; one
// part that is not text fails the whole call.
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

// Reads the kernel's link to the running executable. On failure the result is empty rather than an
// exception, and restart and update then refuse with their own message.
std::optional<std::filesystem::path> own_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

// Starts the program with no arguments and with this process's working directory and environment.
// Success says that the child was started, not that it keeps running. The const_cast only meets
// GLib's signature.
base::Result<void> spawn_program(const std::filesystem::path& program) {
  const std::string text = program.string();
  gchar* argv[] = {const_cast<gchar*>(text.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    // Clearing frees the error's message, so the text is copied first.
    g_clear_error(&error);
    return base::fail("cannot restart: " + why);
  }
  return base::ok();
}

// Runs `work` on the GTK main loop; the loop owns it until then.
void post_to_main(std::function<void()> work) {
  using Work = std::function<void()>;
  // May be called from another thread, as GLib allows adding a source from any. The heap copy is
  // freed by the destroy callback, which GLib calls also when the source is removed before it ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        (*static_cast<Work*>(p))();
        // One run only; keeping the source would repeat the work on each turn of the loop.
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), +[](gpointer p) { delete static_cast<Work*>(p); });
}

// No offer becomes JSON null. Empty notes or an empty date become null too, so the page need not
// test for empty texts.
app::AnswerJson offer_json(const std::optional<updater::Offer>& offer, const std::string& current) {
  if (!offer) return nullptr;
  app::AnswerJson json = app::AnswerJson::object();
  json["version"] = offer->version;
  json["currentVersion"] = current;
  json["notes"] = offer->notes.empty() ? app::AnswerJson(nullptr) : app::AnswerJson(offer->notes);
  json["date"] = offer->date.empty() ? app::AnswerJson(nullptr) : app::AnswerJson(offer->date);
  return json;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return std::string(command) + " not allowed: the window has no permission for it";
}

Plugins::Plugins(const ui::AppContext& context, WidgetWindow& window, std::function<void(int)> exit)
    : context_(context), window_(window), exit_(std::move(exit)), program_(own_program()) {}

// The order matters: the service ends first, while the members its callbacks use still exist. Work
// that is still queued in the main loop afterwards finds the flag false or gone and does nothing.
Plugins::~Plugins() {
  updater_.reset();  // cancels a running transfer and waits for it
  *alive_ = false;
}

void Plugins::call(const PluginMessage& m, const app::Reply& reply) {
  // The same text serves the permission check and the routing below, for example
  // "plugin:process|restart", so what is checked is what runs.
  const std::string command = ui::plugin_command(m.plugin, m.op);
  if (!ui::is_allowed(context_, command, "main", ui::Origin::local)) return reply(Answer::failure(not_allowed_text(command)));
  if (m.plugin == "dialog") return dialog(m, reply);
  if (command == "plugin:process|restart") return restart(reply);
  if (command == "plugin:app|version") return reply(Answer::success(context_.identity.version));
  if (command == "plugin:app|name") return reply(Answer::success(context_.package.name));
  // Nothing to register: emit() sends its events whether or not the page listens.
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
  if (m.plugin == "updater") return update(m, reply);
  reply(Answer::failure(command + " not found"));
}

// The op "message" shows a box and answers with a boolean. Otherwise a chooser opens: "save" names
// a file to write, and any other op picks something that exists. The callbacks copy the reply,
// since the reference may be gone by the time the user answers.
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
  // Saving names a single file, so the page's "multiple" is ignored there.
  const bool multiple = !save && bool_arg(m.args, "multiple");
  request.multiple = multiple;
  request.action = save                                  ? GTK_FILE_CHOOSER_ACTION_SAVE
                   : bool_arg(m.args, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The shape of the answer follows the request, not the number of paths: with multiple, one
  // chosen path "/a" arrives as ["/a"], without it as "/a". No path at all is null in both cases.
  show_chooser(window_.gtk(), request, [reply, multiple](std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return reply(Answer::success(nullptr));
    if (!multiple) return reply(Answer::success(path_json(paths.front())));
    app::AnswerJson list = app::AnswerJson::array();
    for (const auto& p : paths) list.push_back(path_json(p));
    reply(Answer::success(std::move(list)));
  });
}

void Plugins::restart(const app::Reply& reply) {
  if (!program_) return reply(Answer::failure("cannot find the program to restart"));
  // The new process is started before this one gives up anything, so a failed start leaves the
  // program running and the page gets the reason.
  if (auto started = spawn_program(*program_); !started) return reply(Answer::failure(started.error()));
  // Answered before the exit, while the page is still there to receive it.
  reply(Answer::success(nullptr));
  exit_(0);
}

void Plugins::emit(std::string_view event, const nlohmann::json& payload) {
  // The address is null before the first load. Events go only to the app's own page, not to
  // whatever else the view may show.
  const char* uri = webkit_web_view_get_uri(window_.view());
  if (uri == nullptr || !is_app_uri(uri)) return;
  const std::string script = event_script(event, payload);
  // Runs in the page's own script world, where window.__qv_event lives. No callback is given, so
  // errors in the script go unnoticed here.
  webkit_web_view_evaluate_javascript(window_.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Gives the one service, which updater_ owns; callers must not keep the pointer beyond this
// object. A failure is not remembered, so the next call tries again.
base::Result<updater::Service*> Plugins::updater_service() {
  if (updater_) return updater_.get();
  if (!program_) return base::fail("cannot find the program to update");
  // Without the maker's address and signing key no update could ever be installed: say so
  // rather than send the user to their connection.
  if (context_.updater.endpoints.empty() || context_.updater.pubkey.empty()) {
    return base::fail(std::string(ui::kUpdatesNotSetUp));
  }
  // Only the first endpoint is used.
  updater::Config config{context_.updater.endpoints.front(), context_.updater.pubkey, context_.identity.version,
                         *program_};
  // Weak, so that queued work does not keep the flag alive. The test is made when the work runs,
  // not when it is posted, as this object may go in between.
  std::weak_ptr<bool> alive = alive_;
  const auto on_main = [alive](std::function<void()> work) {
    post_to_main([alive, work = std::move(work)] {
      if (const auto live = alive.lock(); live && *live) work();
    });
  };
  const std::filesystem::path program = *program_;
  // The new program starts while this one ends, as the restart command does.
  auto restarter = [this, program, on_main]() -> base::Result<void> {
    if (auto started = spawn_program(program); !started) return started;
    // Reached through the main loop, so the exit happens there whatever thread calls the
    // restarter.
    on_main([this] { exit_(0); });
    return base::ok();
  };
  updater_ = std::make_unique<updater::Service>(updater::Updater(std::move(config), std::move(restarter)), on_main);
  return updater_.get();
}

void Plugins::update(const PluginMessage& m, const app::Reply& reply) {
  auto service = updater_service();
  if (!service) return reply(Answer::failure(service.error()));
  const std::string version = text_arg(m.args, "version");
  // The page learns only success or the error text; the boolean inside the result is dropped.
  const auto done = [reply](base::Result<bool> r) {
    reply(r ? Answer::success(nullptr) : Answer::failure(r.error()));
  };
  // An unknown size is sent as null: {"kind":"started","total":null}. The callbacks hold a bare
  // this, which is why the destructor must end the service first.
  updater::FetchProgress progress{
      [this](std::optional<std::uint64_t> total) {
        emit(kUpdateProgressEvent, {{"kind", "started"}, {"total", total ? Json(*total) : Json(nullptr)}});
      },
      [this](std::uint64_t chunk) { emit(kUpdateProgressEvent, {{"kind", "progress"}, {"chunk", chunk}}); }};
  if (m.op == "check") {
    // The running version is copied into the callback to go out beside the offered one.
    return (*service)->check([reply, current = context_.identity.version](base::Result<std::optional<updater::Offer>> r) {
      reply(r ? Answer::success(offer_json(*r, current)) : Answer::failure(r.error()));
    });
  }
  if (m.op == "download") return (*service)->download(version, progress, done);
  if (m.op == "install") return (*service)->install(version, done);
  if (m.op == "download_and_install") return (*service)->download_and_install(version, progress, done);
  reply(Answer::failure(ui::plugin_command(m.plugin, m.op) + " not found"));
}

}  // namespace qv::shell
