/*
 * Assembles the GTK window, web view, bridge, drops and plugins into one shell, runs its main loop
 * and takes it all down again. Page messages pass through the bridge to the app's command handler
 * or the plugins; events go the other way as scripts. Construction follows the dependencies and
 * shut_down() undoes them in reverse. The caller attaches the app before loading the page, then
 * runs the loop until exit() is called. The pick functions instead serve worker threads, which
 * block while the GTK thread shows the dialog.
 */
#include "shell/gtk_shell.h"

#include <sys/wait.h>

#include <cerrno>
#include <future>

#include "app/handler.h"
#include "shell/dialogs.h"

namespace qv::shell {
namespace {

constexpr gint64 kShutdownWaitMicros = 3'000'000;

WebKitWebContext* make_web_context(const std::filesystem::path& storage) {
  const std::string data = (storage / "data").string();
  const std::string cache = (storage / "cache").string();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so the one from creation can go.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// The page's alert and confirm become native message boxes.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  // The dialog is answered after this handler has returned, so it needs a reference of its own.
  // Returning TRUE tells WebKit the answer will follow; the callback closes the dialog, which lets
  // the page's script go on, and drops the reference.
  webkit_script_dialog_ref(dialog);
  GtkWindow* owner = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const MessageRequest request{"", webkit_script_dialog_get_message(dialog), GTK_MESSAGE_INFO,
                               type == WEBKIT_SCRIPT_DIALOG_CONFIRM};
  show_message(owner, request, [dialog, type](bool ok) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, ok ? TRUE : FALSE);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

}  // namespace

// The context must list at least one window, as the first describes the one made here. The schemes
// are registered before the view exists, so its first load can already use them.
GtkShell::GtkShell(const ui::AppContext& context, app::MainLoop& loop, const std::filesystem::path& storage,
                   AssetSource assets)
    : context_(context), loop_(loop), schemes_{assets, ui::csp_text(context), context.asset_scope_file} {
  web_context_ = make_web_context(storage);
  register_schemes(web_context_, schemes_);
  content_ = webkit_user_content_manager_new();
  window_ = std::make_unique<WidgetWindow>(context_.windows.front(), web_context_, content_);
  g_signal_connect(window_->view(), "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(window_->gtk(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkShell*>(self)->exit(0);
                     // TRUE keeps GTK from destroying the window on its own; the window stays
                     // until shut_down() releases it after the loop.
                     return TRUE;
                   }),
                   this);
  bridge_ = std::make_unique<Bridge>(window_->view(), content_);
  drops_ = std::make_unique<Drops>(GTK_WIDGET(window_->view()),
                                   [this](const std::string& script) { bridge_->run_in_app_page(script); });
  plugins_ = std::make_unique<Plugins>(context_, *window_, [this](int code) { exit(code); });
  main_loop_ = g_main_loop_new(nullptr, FALSE);
}

GtkShell::~GtkShell() {
  shut_down();
  g_main_loop_unref(main_loop_);
}

// Runs once: a null web_context_ marks it done, so the destructor may call it again. Plugins,
// drops and bridge go before the window because they use it, and the bridge also disconnects from
// content_, which must still be alive then.
void GtkShell::shut_down() {
  if (web_context_ == nullptr) return;
  plugins_.reset();
  drops_.reset();
  bridge_.reset();
  window_.reset();
  g_object_unref(content_);
  content_ = nullptr;
  g_object_unref(web_context_);
  web_context_ = nullptr;
  // The engine's helper processes write the page's local storage out as they end; wait
  // for them, within reason.
  const gint64 until = g_get_monotonic_time() + kShutdownWaitMicros;
  // Pending GLib work keeps running while ended children are collected, one per pass with 5 ms
  // between passes. It stops early once no child is left (ECHILD), or after 3 seconds, about 600
  // passes at most.
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    int status = 0;
    const pid_t child = ::waitpid(-1, &status, WNOHANG);
    if (child < 0 && errno == ECHILD) break;
    g_usleep(5000);
  }
}

// The app is captured by reference and must outlive the bridge. A command that no handler knows is
// answered with a failure, so the page's call doesn't hang.
void GtkShell::attach(app::App& app) {
  bridge_->set_handlers(
      [&app](InvokeMessage message, app::Reply reply) {
        app::Call call{std::move(message.cmd), std::move(message.args), std::move(reply)};
        if (!app::invoke_handler(app, call)) call.reply(app::Answer::failure(app::command_not_found_text(call.name)));
      },
      [this](PluginMessage message, app::Reply reply) { plugins_->call(message, reply); });
}

void GtkShell::show() { window_->show(); }

void GtkShell::load() {
  const std::string page = std::string(ui::kAppOrigin) + context_.windows.front().page;
  webkit_web_view_load_uri(window_->view(), page.c_str());
}

int GtkShell::run_loop() {
  // Quitting a GLib loop that isn't running yet has no effect, so an exit asked for earlier is
  // checked here; without it the loop would never end.
  if (!exit_requested_) g_main_loop_run(main_loop_);
  return exit_code_;
}

void GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
  bridge_->run_in_app_page(event_script(event, payload));
}

// The first call decides the code: exit(0) followed by exit(2) still ends with 0.
void GtkShell::exit(int code) {
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = code;
  g_main_loop_quit(main_loop_);
}

// Blocks until the user has chosen, so it must not be called on the GTK thread, which has to run
// the posted dialog. The promise is shared because std::function needs copyable callables and a
// promise can only be moved. Cancelling gives nothing; of several paths the first is taken.
std::optional<std::filesystem::path> GtkShell::wait_for_choice(const ChooserRequest& request) {
  auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto future = chosen->get_future();
  loop_.post([request, chosen] {
    // No owner window: the dialog stands on its own beside the small widget.
    show_chooser(nullptr, request, [chosen](std::vector<std::filesystem::path> paths) {
      if (paths.empty()) chosen->set_value(std::nullopt);
      else chosen->set_value(std::move(paths.front()));
    });
  });
  return future.get();
}

std::optional<std::filesystem::path> GtkShell::pick_folder() {
  ChooserRequest request;
  request.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  return wait_for_choice(request);
}

std::optional<std::filesystem::path> GtkShell::pick_image_file() {
  ChooserRequest request;
  request.action = GTK_FILE_CHOOSER_ACTION_OPEN;
  request.filters = {FileFilter{"Image", {"png", "jpg", "jpeg", "webp"}}};
  return wait_for_choice(request);
}

}  // namespace qv::shell
