/*
 * Maps command names to the functions that carry them out. invoke_handler searches one constant
 * table: an inline entry runs at once and its Answer is sent before the function returns, while a
 * task entry is moved to the runtime and replies later by itself. The small helpers turn results,
 * settings and targets into Answers, so the table's lambdas mostly join an argument check to a
 * call.
 */
#include "app/handler.h"

#include <array>
#include <utility>

#include "app/args.h"
#include "app/convert_command.h"
#include "app/listing.h"
#include "app/pickers.h"
#include "app/settings_commands.h"
#include "app/support.h"
#include "app/window_commands.h"
#include "platform/desktop_words.h"

namespace qv::app {
namespace {

using Json = nlohmann::json;
using Inline = Answer (*)(App&, const Json& args);
using Task = void (*)(App&, Call);

// Each entry sets exactly one of the two pointers. invoke_handler tests run_task and otherwise
// calls run_inline without a check, so an entry with neither would call a null pointer.
struct Command {
  std::string_view name;
  Inline run_inline = nullptr;
  Task run_task = nullptr;
};

// Commands that change settings answer with the whole new settings, so the page needs no second
// call to read them.
Answer settings_answer(const base::Result<Settings>& settings) {
  if (!settings) return Answer::failure(settings.error());
  return Answer::success(settings_json_value(*settings));
}

// For commands with nothing to return: success is a JSON null.
Answer null_answer(const base::Result<void>& done) {
  if (!done) return Answer::failure(done.error());
  return Answer::success(nullptr);
}

// Shared by get_targets and list_conversions, so a target has the same four keys in both;
// get_targets adds its count on top.
AnswerJson target_json(const convert::Target& t) {
  AnswerJson j = AnswerJson::object();
  j["ext"] = t.ext;
  j["label"] = t.label;
  j["category"] = t.category;
  j["available"] = t.available;
  return j;
}

// Runs body only when the key holds a JSON boolean; otherwise body is skipped and the argument
// error becomes the answer. The command name is passed in because the error text quotes it.
template <class Body>
Answer with_bool(const Json& args, std::string_view command, std::string_view key, Body body) {
  const auto value = bool_arg(args, command, key);
  if (!value) return Answer::failure(value.error());
  return body(*value);
}

Answer desktop_words_command(App&, const Json&) {
  const platform::DesktopWords& words = platform::desktop_words();
  AnswerJson j = AnswerJson::object();
  j["reveal_label"] = words.reveal_label;
  j["file_manager"] = words.file_manager;
  j["reveal_place"] = words.reveal_place;
  j["drag_source"] = words.drag_source;
  j["browse_title"] = words.browse_title;
  j["computer"] = words.computer;
  return Answer::success(std::move(j));
}

Answer get_targets_command(App&, const Json& args) {
  const auto path = string_arg(args, "get_targets", "path");
  if (!path) return Answer::failure(path.error());
  AnswerJson list = AnswerJson::array();
  // Keeps the order get_targets returns, since a JSON array preserves it.
  for (const CountedTarget& t : get_targets(*path)) {
    AnswerJson j = target_json(t.target);
    j["uses"] = t.uses;
    list.push_back(std::move(j));
  }
  return Answer::success(std::move(list));
}

Answer list_conversions_command(App&, const Json&) {
  AnswerJson list = AnswerJson::array();
  for (const ConversionEntry& entry : list_conversions()) {
    AnswerJson outputs = AnswerJson::array();
    for (const convert::Target& t : entry.outputs) outputs.push_back(target_json(t));
    AnswerJson j = AnswerJson::object();
    j["input"] = entry.input;
    j["outputs"] = std::move(outputs);
    list.push_back(std::move(j));
  }
  return Answer::success(std::move(list));
}

// The single list of commands: dispatch and command_names both read it, so a new command needs
// just an entry here. The lambdas capture nothing, which lets them convert to plain function
// pointers in a constexpr array.
constexpr std::array kCommands = {
    Command{"convert", nullptr, convert_task},
    Command{"get_targets", get_targets_command},
    Command{"list_conversions", list_conversions_command},
    Command{"get_settings", [](App& app, const Json&) { return Answer::success(settings_json_value(get_settings(app))); }},
    Command{"set_always_on_top",
            [](App& app, const Json& args) {
              return with_bool(args, "set_always_on_top", "enable",
                               [&app](bool on) { return settings_answer(set_always_on_top(app, on)); });
            }},
    Command{"set_open_folder_on_done",
            [](App& app, const Json& args) {
              return with_bool(args, "set_open_folder_on_done", "enable",
                               [&app](bool on) { return settings_answer(set_open_folder_on_done(app, on)); });
            }},
    Command{"pick_save_dir", nullptr, pick_save_dir_task},
    Command{"reset_save_dir", [](App& app, const Json&) { return settings_answer(reset_save_dir(app)); }},
    Command{"pick_icon", nullptr, pick_icon_task},
    Command{"reset_icon", [](App& app, const Json&) { return settings_answer(reset_icon(app)); }},
    Command{"reset_settings", [](App& app, const Json&) { return settings_answer(reset_settings(app)); }},
    Command{"get_desktop_words", desktop_words_command},
    Command{"get_app_data_dir", [](App&, const Json&) { return Answer::success(get_app_data_dir()); }},
    Command{"set_window_expanded",
            [](App& app, const Json& args) {
              // The argument's name differs between commands: "enable" for the two settings
              // switches, "expanded" here and "active" for the tour.
              return with_bool(args, "set_window_expanded", "expanded",
                               [&app](bool on) { return null_answer(set_window_expanded(app, on)); });
            }},
    Command{"set_tour_window",
            [](App& app, const Json& args) {
              return with_bool(args, "set_tour_window", "active",
                               [&app](bool on) { return null_answer(set_tour_window(app, on)); });
            }},
    Command{"start_drag", [](App& app, const Json&) { return null_answer(start_drag(app)); }},
    Command{"quit_app",
            [](App& app, const Json&) {
              // The null answer is sent after quit_app has returned.
              quit_app(app);
              return Answer::success(nullptr);
            }},
    Command{"open_support", [](App& app, const Json&) { return null_answer(open_support(app)); }},
    Command{"get_third_party_notices",
            [](App& app, const Json&) { return Answer::success(get_third_party_notices(app)); }},
    Command{"get_third_party_notices_path",
            [](App& app, const Json&) {
              const auto path = get_third_party_notices_path(app);
              // An unknown path is still a success, answered with null; the reveal command below
              // reports a failure instead.
              return Answer::success(path ? AnswerJson(*path) : AnswerJson(nullptr));
            }},
    Command{"reveal_third_party_notices",
            [](App& app, const Json&) {
              const auto path = reveal_third_party_notices(app);
              if (!path) return Answer::failure(path.error());
              return Answer::success(*path);
            }},
};

}  // namespace

// Returns whether the name was found; the comparison is exact, case included. On false the call is
// untouched and its reply unused, so the caller can still answer it, for instance with
// command_not_found_text. On true the call may have been moved from and must not be used again.
bool invoke_handler(App& app, Call& call) {
  for (const Command& command : kCommands) {
    if (command.name != call.name) continue;
    if (command.run_task != nullptr) {
      // The task pointer is copied and the call moved into the closure, because both must outlast
      // this function. The app is held by reference, so it has to outlive the task.
      app.runtime().spawn([&app, task = command.run_task, moved = std::move(call)]() mutable { task(app, std::move(moved)); });
      return true;
    }
    // Runs on the calling thread, so a slow inline command holds up its caller; convert and the
    // two pickers are tasks instead.
    const Answer answer = command.run_inline(app, call.args);
    call.reply(answer);
    return true;
  }
  return false;
}

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " not found";
  return text;
}

// In table order. The views point at string literals, so they stay valid for the life of the
// program.
std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  return names;
}

}  // namespace qv::app
