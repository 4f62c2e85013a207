/*
 * Builds the fixed settings the shell starts from and answers questions about them.
 * create_app_context fills an AppContext from the tables and literals here, joining the grants
 * with the permissions into one flat list of commands sorted by name. csp_text, find_window and
 * is_allowed only read the context handed to them, and is_allowed depends on that sort order for
 * its binary search. Command names are compared byte for byte, so resolve_capability and
 * plugin_command have to spell them the same way.
 */
#include "ui/app_config.h"

#include <algorithm>
#include <array>

namespace qv::ui {
namespace {

// What each permission of the shell and its plug-ins allows, as "GROUP|NAME" commands.
struct Permission {
  std::string_view manifest;
  std::string_view id;
  // Unfilled slots stay empty views and are skipped by resolve_capability. A permission with five
  // commands needs a larger array.
  std::array<std::string_view, 4> commands;
};

// An entry has no effect until kCapability names the same manifest and id; "process|exit" is
// described here but never reaches the allowed list.
constexpr std::array kPermissions = {
    Permission{"core:app", "default", {"app|name", "app|version"}},
    Permission{"core:event", "default", {"event|listen", "event|unlisten"}},
    Permission{"core:path", "default", {"path|join", "path|resolve_directory"}},
    Permission{"core:window", "allow-set-size", {"window|set_size"}},
    Permission{"core:window", "allow-start-dragging", {"window|start_dragging"}},
    Permission{"dialog", "allow-message", {"dialog|message"}},
    Permission{"dialog", "allow-open", {"dialog|open"}},
    Permission{"dialog", "allow-save", {"dialog|save"}},
    Permission{"process", "allow-exit", {"process|exit"}},
    Permission{"process", "allow-restart", {"process|restart"}},
    Permission{"updater", "allow-check", {"updater|check"}},
    Permission{"updater", "allow-download", {"updater|download"}},
    Permission{"updater", "allow-install", {"updater|install"}},
    Permission{"updater", "allow-download-and-install", {"updater|download_and_install"}},
};

// Both fields must equal those of a Permission. A pair that matches none adds no command and
// raises no error.
struct Grant {
  std::string_view manifest;
  std::string_view id;
};

// The one capability of the window "main": the process may restart but not exit.
constexpr std::array kCapability = {
    Grant{"core:app", "default"},          Grant{"core:event", "default"},
    Grant{"core:path", "default"},         Grant{"core:window", "allow-set-size"},
    Grant{"core:window", "allow-start-dragging"}, Grant{"dialog", "allow-message"},
    Grant{"dialog", "allow-open"},         Grant{"dialog", "allow-save"},
    Grant{"process", "allow-restart"},     Grant{"updater", "allow-check"},
    Grant{"updater", "allow-download"},    Grant{"updater", "allow-install"},
    Grant{"updater", "allow-download-and-install"},
};

// Shared by the window and its allowed commands, so the label comparison in is_allowed keeps
// matching when the name changes.
constexpr std::string_view kMainLabel = "main";

// Expands each grant into its commands: {"core:app", "default"} becomes "plugin:app|name" and
// "plugin:app|version". The prefix "plugin:" is put before the command text, not before the
// manifest name, so "core:" does not appear in the result.
std::vector<AllowedCommand> resolve_capability() {
  std::vector<AllowedCommand> allowed;
  for (const Grant& grant : kCapability) {
    for (const Permission& p : kPermissions) {
      if (p.manifest != grant.manifest || p.id != grant.id) continue;
      for (std::string_view command : p.commands) {
        if (command.empty()) continue;
        allowed.push_back(AllowedCommand{"plugin:" + std::string(command), std::string(kMainLabel), true});
      }
    }
  }
  // is_allowed searches with the same ordering on `command`; another order here would make it miss
  // granted commands.
  std::sort(allowed.begin(), allowed.end(),
            [](const AllowedCommand& a, const AllowedCommand& b) { return a.command < b.command; });
  return allowed;
}

WindowConfig main_window_config() {
  WindowConfig w;
  w.label = std::string(kMainLabel);
  w.page = "/index.html";
  w.title = "Quintavellora";
  w.width = 120.0;
  w.height = 120.0;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.always_on_top = true;
  w.visible = true;
  w.focused = true;
  w.skip_taskbar = false;
  w.file_drops = true;
  w.zoom_hotkeys = false;
  w.incognito = false;
  return w;
}

// The single quotes around 'self' and 'none' belong to the policy syntax and must stay. Images may
// also come from the icon origin, which the page's own 'self' does not cover.
std::vector<CspDirective> content_security_policy() {
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", std::string(kIconOrigin), "data:"}},
      {"font-src", {"'self'"}},
      // Commands travel through the script message handler, not through a fetchable origin.
      {"connect-src", {"'self'", "ipc:"}},
      {"object-src", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"form-action", {"'none'"}},
  };
}

UpdaterConfig updater_config() {
  UpdaterConfig u;
  // The maker's update server and signing key are release settings; with no key every
  // downloaded update fails its signature check and nothing is installed.
  u.endpoints = {"https://updates.quintavellora.invalid/quintavellora/latest.json"};
  u.pubkey = "";
  u.install_mode = "passive";
  return u;
}

}  // namespace

AppContext create_app_context() {
  AppContext c;
  // The version stands here as text and in the next line as numbers; neither is derived from the
  // other, so change both together.
  c.identity = Identity{"Quintavellora", "0.2.5", "app.quintavellora.desktop"};
  c.package = PackageInfo{"Quintavellora", 0, 2, 5, "quintavellora"};
  c.windows = {main_window_config()};
  c.csp = content_security_policy();
  c.asset_scope_file = "custom_icon.png";
  c.updater = updater_config();
  c.allowed = resolve_capability();
  return c;
}

std::string csp_text(const AppContext& context) {
  std::string text;
  for (const CspDirective& d : context.csp) {
    // The separator goes before every directive but the first, which leaves none at the end:
    // "default-src 'self'; script-src 'self'; ...".
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const std::string& source : d.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

// The result points into `context.windows`, so it is valid only while the context lives and that
// vector is unchanged.
const WindowConfig* find_window(const AppContext& context, std::string_view label) {
  for (const WindowConfig& w : context.windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

// Refuses unless the command is listed, the origin fits and the label is equal. For
// "plugin:process|exit" the search stops at "plugin:process|restart", the names differ and the
// answer is false. Only the first entry of a name is looked at, so a command listed for two
// windows would be granted to just one of them.
bool is_allowed(const AppContext& context, std::string_view command, std::string_view label, Origin origin) {
  const auto it = std::lower_bound(context.allowed.begin(), context.allowed.end(), command,
                                   [](const AllowedCommand& a, std::string_view name) { return a.command < name; });
  if (it == context.allowed.end() || it->command != command) return false;
  if (it->local_only && origin != Origin::local) return false;
  return it->window == label;
}

std::string plugin_command(std::string_view plugin, std::string_view op) {
  std::string name = "plugin:";
  name += plugin;
  name += '|';
  name += op;
  return name;
}

}  // namespace qv::ui
