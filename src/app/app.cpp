/*
 * Finds the program's own paths through /proc and the working directory, leaving unset whatever
 * the system does not report, and passes events to the shell by way of the main loop.
 */
#include "app/app.h"

#include <string>
#include <system_error>

namespace qv::app {

ProgramPaths current_program_paths() {
  ProgramPaths paths;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.is_absolute()) {
    paths.executable = exe;
    // The shell's resource folder on this platform is the program's own folder.
    paths.resource_dir = exe.parent_path();
  }
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) paths.working_dir = cwd;
  return paths;
}

App::App(Shell& shell, Desktop& desktop, Runtime& runtime, ProgramPaths paths, ConvertJob convert_job)
    : shell_(shell),
      desktop_(desktop),
      runtime_(runtime),
      paths_(std::move(paths)),
      convert_job_(std::move(convert_job)) {}

// The name is copied because the view may be gone when the main loop runs the task.
void App::emit(std::string_view event, nlohmann::json payload) {
  runtime_.to_main([this, name = std::string(event), payload = std::move(payload)] { shell_.emit(name, payload); });
}

}  // namespace qv::app
