#include "shell/runner.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/runtime.h"
#include "app/setup.h"
#include "app/system_desktop.h"
#include "convert/child/module/module_api.h"
#include "platform/folders.h"
#include "platform/memory_reuse.h"
#include "shell/config_thread.h"
#include "shell/converters.h"
#include "shell/glib_loop.h"
#include "shell/gtk_shell.h"
#include "shell/test_hooks.h"

namespace qv::shell {
namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Work still running on the pools (a conversion, a dialog wait) is abandoned here; the
  // next start removes what it left behind.
  std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "Quintavellora: %s\n", message.c_str());
  end_process(kFatalStatus);
}

std::string no_display_text() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "no display to show the window on (DISPLAY is not set)";
  return std::string("cannot open the display \"") + display + "\"";
}

// The web view's lasting data (local storage) beside the program's own files.
std::filesystem::path web_storage_folder() {
  if (const auto folder = platform::app_data_folder()) return *folder / "webview";
  return platform::temp_folder() / "quintavellora-webview";
}

gboolean on_stop_signal(gpointer shell) {
  static_cast<GtkShell*>(shell)->exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void run() {
  platform::keep_freed_memory_for_reuse();
  auto made = make_context_on_thread(ui::create_app_context);
  if (auto* error = std::get_if<ConfigError>(&made)) {
    if (error->failure == ConfigFailure::cannot_start) fatal(error->message);
    fatal("the generated configuration failed during creation: " + error->message);
  }
  const ui::AppContext context = std::move(std::get<ui::AppContext>(made));

  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) fatal("error while building Quintavellora: " + no_display_text());
  g_set_prgname(context.identity.identifier.c_str());
  g_set_application_name(context.identity.product_name.c_str());

  GlibLoop loop;
  app::Runtime runtime(loop);
  app::SystemDesktop desktop;
  GtkShell shell(context, loop, web_storage_folder(), page_assets(&find_asset));
  // The page loads while the rest starts up; nothing of it runs before the loop does.
  shell.load();
  app::ProgramPaths paths = app::current_program_paths();
  const std::filesystem::path beside = paths.resource_dir.value_or(std::filesystem::path{});
  app::App application(shell, desktop, runtime, std::move(paths),
                       converters_from_module(beside / convert::module::kFileName));
  shell.attach(application);
  install_test_hooks(shell);
  g_unix_signal_add(SIGTERM, on_stop_signal, &shell);
  g_unix_signal_add(SIGINT, on_stop_signal, &shell);

  app::setup_app(application);
  shell.show();
  const int code = shell.run_loop();
  // Answers that arrive from here on have no page to go to.
  loop.close();
  shell.shut_down();
  end_process(code);
}

}  // namespace qv::shell
