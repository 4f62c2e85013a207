#include "invoke_command.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/call.h"
#include "app/handler.h"
#include "app/main_loop.h"
#include "app/runtime.h"
#include "app/setup.h"
#include "convert/job.h"
#include "child_job.h"

namespace qv::tools {
namespace {

using nlohmann::json;

std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void print_line(std::string_view kind, std::string_view text) {
  std::fprintf(stdout, "%.*s %.*s\n", static_cast<int>(kind.size()), kind.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(stdout);
}

// No window "main": the window commands answer as they do before the window exists.
// Dialogs are answered as cancelled.
class HeadlessShell final : public app::Shell {
 public:
  app::Window* main_window() override { return nullptr; }
  void emit(std::string_view event, const json& payload) override {
    print_line("event", std::string(event) + " " + dump(nlohmann::ordered_json(payload)));
  }
  void exit(int code) override { print_line("exit", std::to_string(code)); }
  std::optional<std::filesystem::path> pick_folder() override { return std::nullopt; }
  std::optional<std::filesystem::path> pick_image_file() override { return std::nullopt; }
};

// Says what it would show instead of starting a file manager or a browser.
class HeadlessDesktop final : public app::Desktop {
 public:
  void reveal(const std::filesystem::path& path) override {
    const std::lock_guard lock(mutex_);
    print_line("reveal", path.string());
  }
  base::Result<void> open_uri(const std::string& uri) override {
    const std::lock_guard lock(mutex_);
    print_line("open", uri);
    return base::ok();
  }

 private:
  std::mutex mutex_;
};

}  // namespace

int run_invoke(std::span<char*> args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: qv invoke COMMAND ['JSON-ARGS']\n", stderr);
    return 2;
  }
  const std::string name(args[0]);
  json call_args = json::object();
  if (args.size() == 2) {
    call_args = json::parse(std::string_view(args[1]), nullptr, /*allow_exceptions=*/false);
    if (call_args.is_discarded()) {
      std::fputs("qv invoke: the arguments are not JSON\n", stderr);
      return 2;
    }
  }

  HeadlessShell shell;
  HeadlessDesktop desktop;
  app::LocalLoop loop;
  std::optional<app::Answer> answer;
  {
    app::Runtime runtime(loop);
    app::App application(shell, desktop, runtime, app::current_program_paths(), convert_in_child());
    // The clean-up belongs to the widget's start; a one-shot call leaves it out.
    app::setup_app(application, [] {});
    app::Call call{name, std::move(call_args), [&answer](app::Answer a) { answer = std::move(a); }};
    if (!app::invoke_handler(application, call)) {
      print_line("error", dump(nlohmann::ordered_json(app::command_not_found_text(name))));
      return 1;
    }
    loop.run_until([&answer] { return answer.has_value(); });
  }
  loop.run_pending();
  print_line(answer->ok ? "answer" : "error", dump(answer->value));
  return answer->ok ? 0 : 1;
}

}  // namespace qv::tools
