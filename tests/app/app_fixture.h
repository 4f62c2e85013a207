// A private application data folder per test (XDG_DATA_HOME), fakes of the window shell
// and the desktop, and an app wired to them with a runtime whose answers land on the
// test's own loop.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/call.h"
#include "app/handler.h"
#include "app/main_loop.h"
#include "app/runtime.h"
#include "platform/folders.h"

namespace qv::app::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-app-test-XXXXXX").string();
    // mkdtemp replaces the six X's in pattern itself and returns a pointer into it, so path_ takes
    // its own copy.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// cares must check existence itself.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces former content. The parent folder must exist: a failed open is not reported and nothing
// is written.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A window whose answers a test sets through the fields. The setters log a line in calls and,
// where they change geometry or on_top, update the same fields, so a later getter shows the
// result.
struct FakeWindow final : Window {
  bool minimized = false;
  // May hold an error, which scale_factor then returns; the logical setters fall back to a scale
  // of 1.0.
  base::Result<double> scale = 1.0;
  PhysicalPosition position{500, 300};
  PhysicalSize size{120, 120};
  bool fail_size = false;
  bool fail_on_top = false;
  std::optional<Monitor> monitor;
  bool on_top = false;
  std::vector<std::string> calls;

  base::Result<bool> is_minimized() override { return minimized; }
  base::Result<double> scale_factor() override { return scale; }
  base::Result<PhysicalSize> inner_size() override {
    if (fail_size) return base::fail("window is gone");
    return size;
  }
  base::Result<PhysicalPosition> outer_position() override { return position; }
  base::Result<std::optional<Monitor>> current_monitor() override { return monitor; }
  base::Result<void> set_logical_size(double w, double h) override {
    calls.push_back("logical size " + std::to_string(w) + "x" + std::to_string(h));
    const double s = scale.value_or(1.0);
    // Adding 0.5 before the cast rounds to the nearest pixel: 121 at scale 1.5 is 181.5, stored as
    // 182.
    size = {static_cast<std::uint32_t>(w * s + 0.5), static_cast<std::uint32_t>(h * s + 0.5)};
    return base::ok();
  }
  base::Result<void> set_logical_position(double x, double y) override {
    calls.push_back("logical position " + std::to_string(x) + "," + std::to_string(y));
    const double s = scale.value_or(1.0);
    position = {static_cast<std::int32_t>(x * s + 0.5), static_cast<std::int32_t>(y * s + 0.5)};
    return base::ok();
  }
  base::Result<void> set_physical_size(std::uint32_t w, std::uint32_t h) override {
    calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    size = {w, h};
    return base::ok();
  }
  base::Result<void> set_physical_position(std::int32_t x, std::int32_t y) override {
    calls.push_back("position " + std::to_string(x) + "," + std::to_string(y));
    position = {x, y};
    return base::ok();
  }
  base::Result<void> set_always_on_top(bool value) override {
    if (fail_on_top) return base::fail("the window manager said no");
    on_top = value;
    calls.push_back(std::string("on top ") + (value ? "true" : "false"));
    return base::ok();
  }
  base::Result<void> start_dragging() override {
    calls.push_back("drag");
    return base::ok();
  }
};

// The mutex guards events, so a test reading them while work may still be running needs the lock
// too. exit stores the code and lets the process go on. The pickers return the preset choice,
// empty unless a test sets one.
struct FakeShell final : Shell {
  FakeWindow window;
  bool has_window = true;
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::optional<int> exit_code;
  std::optional<std::filesystem::path> folder_choice;
  std::optional<std::filesystem::path> image_choice;

  Window* main_window() override { return has_window ? &window : nullptr; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    const std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }
  void exit(int code) override { exit_code = code; }
  std::optional<std::filesystem::path> pick_folder() override { return folder_choice; }
  std::optional<std::filesystem::path> pick_image_file() override { return image_choice; }
};

struct FakeDesktop final : Desktop {
  std::mutex mutex;
  std::vector<std::filesystem::path> revealed;
  std::vector<std::string> opened;
  std::optional<std::string> open_error;

  void reveal(const std::filesystem::path& path) override {
    const std::lock_guard lock(mutex);
    revealed.push_back(path);
  }
  base::Result<void> open_uri(const std::string& uri) override {
    // Recorded before the error is returned, so a test can see the attempt even when open_error is
    // set.
    opened.push_back(uri);
    if (open_error) return base::fail(*open_error);
    return base::ok();
  }
};

// Each test gets its own application data folder under a fresh XDG_DATA_HOME.
class AppTest : public ::testing::Test {
 protected:
  // The body runs after the members are constructed, so app_ is built before the variable points
  // at this folder; lookups made from then on see it.
  AppTest() {
    ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
  }
  ~AppTest() override {
    // Members are destroyed in reverse order of declaration, which would take app_ down before
    // runtime_; the explicit reset turns that round.
    runtime_.reset();  // no work may outlive the app it refers to
    ::unsetenv("XDG_DATA_HOME");
  }

  std::filesystem::path data_dir() const { return data_home_.path() / "app.quintavellora.desktop"; }
  std::filesystem::path data_file(std::string_view name) {
    // Created on demand, so a test can also run with no data folder present; data_dir alone gives
    // just the path.
    std::filesystem::create_directories(data_dir());
    return data_dir() / name;
  }

  // Calls through the handler and waits for the one answer; false when no command.
  std::optional<Answer> invoke(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    std::optional<Answer> answer;
    // The callback writes to a local by reference, so invoke must not return while the answer is
    // outstanding; run_until drives loop_ for that.
    Call call{name, std::move(args), [&answer](Answer a) { answer = std::move(a); }};
    if (!invoke_handler(app_, call)) return std::nullopt;
    loop_.run_until([&answer] { return answer.has_value(); });
    return answer;
  }

  std::string error_of(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    const auto answer = invoke(name, std::move(args));
    // Outcomes other than an error come back in angle brackets, so a test comparing error texts
    // fails with a readable value. An error answer must hold a JSON string, or get throws.
    if (!answer) return "<no command>";
    if (answer->ok) return "<ok " + answer->value.dump() + ">";
    return answer->value.get<std::string>();
  }

  // Order matters: app_ takes shell_, desktop_ and the runtime, and the runtime takes loop_, so
  // these have to be constructed first.
  TempDir data_home_;
  FakeShell shell_;
  FakeDesktop desktop_;
  LocalLoop loop_;
  std::unique_ptr<Runtime> runtime_ = std::make_unique<Runtime>(loop_);
  App app_{shell_, desktop_, *runtime_, ProgramPaths{}, convert::convert_file};
};

}  // namespace qv::app::testing
