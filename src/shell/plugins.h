// The shell's own commands the page may call by plug-in and operation ("dialog" "open",
// "process" "restart", ...), each checked against the permission list first.
#pragma once

#include <functional>

#include "app/call.h"
#include "shell/protocol.h"
#include "shell/widget_window.h"
#include "ui/app_config.h"

namespace qv::shell {

class Plugins {
 public:
  // `exit` ends the event loop with a code.
  Plugins(const ui::AppContext& context, WidgetWindow& window, std::function<void(int)> exit);

  void call(const PluginMessage& message, const app::Reply& reply);

 private:
  void dialog(const PluginMessage& message, const app::Reply& reply);
  void restart(const app::Reply& reply);

  const ui::AppContext& context_;
  WidgetWindow& window_;
  std::function<void(int)> exit_;
};

// The shell's refusal of a command that the permission list does not grant.
std::string not_allowed_text(std::string_view command);

}  // namespace qv::shell
