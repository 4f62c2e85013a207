// The window shell on GTK and WebKit: the web context with the app's schemes and its
// lasting storage, the window "main", the bridge, file drops and the native dialogs.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/main_loop.h"
#include "app/shell.h"
#include "base/result.h"
#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/drops.h"
#include "shell/plugins.h"
#include "shell/schemes.h"
#include "shell/widget_window.h"
#include "ui/app_config.h"

namespace qv::shell {

class GtkShell final : public app::Shell {
 public:
  // GTK must be initialised. `storage` holds the web view's lasting data (local storage).
  GtkShell(const ui::AppContext& context, app::MainLoop& loop, const std::filesystem::path& storage, AssetSource assets);
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;
  ~GtkShell() override;

  // Routes the page's commands to `app`.
  void attach(app::App& app);
  // Starts loading the page; the web engine's processes start with it.
  void load();
  void show();
  // Runs the event loop until exit(); answers the exit code.
  int run_loop();
  // Closes the window and the web engine, so that the page's storage is written out.
  void shut_down();

  Bridge& bridge() { return *bridge_; }
  WidgetWindow& window() { return *window_; }

  app::Window* main_window() override { return window_.get(); }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override;
  std::optional<std::filesystem::path> pick_folder() override;
  std::optional<std::filesystem::path> pick_image_file() override;

 private:
  std::optional<std::filesystem::path> wait_for_choice(const ChooserRequest& request);

  const ui::AppContext& context_;
  app::MainLoop& loop_;
  SchemeConfig schemes_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<WidgetWindow> window_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<Drops> drops_;
  std::unique_ptr<Plugins> plugins_;
  GMainLoop* main_loop_ = nullptr;
  bool exit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace qv::shell
