// The program's fixed configuration: identity, the one window, the page's security
// policy, what the icon protocol may serve, the updater and the permission list of the
// shell's own commands. Built from constants; nothing is read at run time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string short_name;
};

struct WindowConfig {
  std::string label;
  std::string page;  // an asset path
  std::string title;
  double width = 0;
  double height = 0;
  bool resizable = false;
  bool decorations = false;
  bool transparent = false;
  bool shadow = false;
  bool always_on_top = false;
  bool visible = true;
  bool focused = true;
  bool skip_taskbar = false;
  bool file_drops = true;
  bool zoom_hotkeys = false;
  bool incognito = false;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // minisign public key, Base64 of the key file; empty refuses every update
  std::string install_mode;
};

// One command of the shell's own that a page may call.
struct AllowedCommand {
  std::string command;  // "plugin:GROUP|NAME"
  std::string window;   // window label pattern
  bool local_only = true;
};

enum class Origin { local, remote };

struct AppContext {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;
  std::string asset_scope_file;  // the one file of the application data folder served as the icon
  UpdaterConfig updater;
  std::vector<AllowedCommand> allowed;  // sorted by command name, byte order
};

// The shell's own origins, as the policy names them.
inline constexpr std::string_view kAppScheme = "qv";
inline constexpr std::string_view kAppOrigin = "qv://app";
inline constexpr std::string_view kIconScheme = "qv-icon";
inline constexpr std::string_view kIconOrigin = "qv-icon://icon";

// The updater's answer in a build without an update address or signing key; the page
// shows it as it is.
inline constexpr std::string_view kUpdatesNotSetUp = "Updates are not set up in this build.";

AppContext create_app_context();

// The policy as one header value: directives joined by "; ".
std::string csp_text(const AppContext& context);

// The window with `label`, or nothing.
const WindowConfig* find_window(const AppContext& context, std::string_view label);

// Whether the page in window `label` may call the shell command `command` ("plugin:dialog|open").
bool is_allowed(const AppContext& context, std::string_view command, std::string_view label, Origin origin);

// The command name the permission list knows a plug-in call by.
std::string plugin_command(std::string_view plugin, std::string_view op);

}  // namespace qv::ui
