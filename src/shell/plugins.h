// The shell's own commands the page may call by plug-in and operation ("dialog" "open",
// "process" "restart", ...), each checked against the permission list first.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/call.h"
#include "shell/protocol.h"
#include "shell/widget_window.h"
#include "ui/app_config.h"
#include "updater/service.h"

namespace qv::shell {

class Plugins {
 public:
  // `exit` ends the event loop with a code.
  Plugins(const ui::AppContext& context, WidgetWindow& window, std::function<void(int)> exit);
  Plugins(const Plugins&) = delete;
  Plugins& operator=(const Plugins&) = delete;
  ~Plugins();

  void call(const PluginMessage& message, const app::Reply& reply);

 private:
  void dialog(const PluginMessage& message, const app::Reply& reply);
  void restart(const app::Reply& reply);
  void update(const PluginMessage& message, const app::Reply& reply);
  base::Result<updater::Service*> updater_service();
  void emit(std::string_view event, const nlohmann::json& payload);

  const ui::AppContext& context_;
  WidgetWindow& window_;
  std::function<void(int)> exit_;
  // Found at start: once an update has replaced the file, the system names it "(deleted)".
  std::optional<std::filesystem::path> program_;
  // Work posted back to the main loop runs only while this lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<updater::Service> updater_;  // made at the first update call
};

// The shell's refusal of a command that the permission list does not grant.
std::string not_allowed_text(std::string_view command);

}  // namespace qv::shell
