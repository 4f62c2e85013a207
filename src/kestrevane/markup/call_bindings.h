// Element settings bound once. A long document or sheet repeats a few distinct argument
// lists of the text and table cell calls thousands of times; each copy costs the engine a
// syntax tree and an evaluated value. Bound once (`#let zvk-text-N = text.with(ARGS)`)
// and called by name, every call still makes the same element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrevane::markup {

// `Block` is bound as a finished element (`#let zvk-block-N = block(ARGS)`): every use
// places the same element.
enum class BoundCall { Text, TableCell, Block };

class CallBindings {
 public:
  // Names "zvk-text-N", "zvk-cell-N" and "zvk-block-N", numbered from 0.
  CallBindings() = default;
  // Names "{stem}text-N", "{stem}cell-N" and "{stem}block-N", N drawn from `counter`: the sets bound before
  // each table of one document never share a name.
  CallBindings(std::string stem, std::uint64_t& counter);
  CallBindings(const CallBindings&) = delete;
  CallBindings& operator=(const CallBindings&) = delete;

  // The name bound to `callee` with `args`, bound now when they are new.
  const std::string& name_for(BoundCall callee, std::string_view args);
  // One `#let` line per binding, in the order first used.
  const std::string& definitions() const { return definitions_; }

 private:
  std::string stem_ = "zvk-";
  std::uint64_t own_counter_ = 0;
  std::uint64_t* counter_ = &own_counter_;
  std::map<std::pair<BoundCall, std::string>, std::string, std::less<>> names_;
  std::string definitions_;
};

// A text rule in force where calls are written (`set text(ARGS)`): a text call with those
// very arguments needs only its own there. The scope notes all text written while it is
// open, so that its writer can tell whether every piece took the rule's arguments: text
// that takes other ones would inherit from the rule whatever it leaves unsaid.
class SettledTextScope {
 public:
  // `args` null: no rule is in force, and text is only noted.
  explicit SettledTextScope(const std::string* args);
  SettledTextScope(const SettledTextScope&) = delete;
  SettledTextScope& operator=(const SettledTextScope&) = delete;
  ~SettledTextScope();

  // The arguments every piece of text took, when there was text and it all took the same.
  const std::optional<std::string>& shared_args() const { return shared_; }
  // Calls written short, taking the rule's arguments.
  std::size_t settled_calls() const { return settled_calls_; }

  void note_call(std::string_view args);
  void note_text_without_call();
  bool settles(std::string_view args) const { return args_ && *args_ == args; }

 private:
  const std::string* args_;
  SettledTextScope* previous_;
  std::optional<std::string> shared_;
  bool mixed_ = false;
  std::size_t settled_calls_ = 0;
};

// Text written with the settings in force around it, without a call of its own.
void note_text_without_call();

// Whether a text call with `args` is written short here, the rule in force taking its
// arguments; if so it is noted as such a call, and its text can stand without the call.
bool text_call_settles(std::string_view args);

// While one is open on this thread, calls are written by bound name into it.
class CallBindingScope {
 public:
  explicit CallBindingScope(CallBindings& bindings);
  CallBindingScope(const CallBindingScope&) = delete;
  CallBindingScope& operator=(const CallBindingScope&) = delete;
  ~CallBindingScope();

 private:
  CallBindings* previous_;
};

// The head of a call with `args` up to and including its "[", as code: by bound name
// inside a scope ("zvk-text-0["), written out ("text(ARGS)[") outside one. In markup
// it follows a "#".
void write_call_open(std::string& out, BoundCall callee, std::string_view args);
// The same with `own_args` that each call sets for itself ("tracking: 0.2pt"), left out
// of the binding: "zvk-text-0(tracking: 0.2pt)[" in a scope, "text(ARGS, tracking: 0.2pt)["
// outside one.
void write_call_open(std::string& out, BoundCall callee, std::string_view args, std::string_view own_args);
// An element without a body, in markup: "#zvk-block-0" inside a scope, "#block(ARGS)"
// outside one. Whatever follows must not continue the expression (a line break does).
void write_bound_element(std::string& out, BoundCall callee, std::string_view args);
// Whether a scope is open on this thread.
bool call_bindings_open();

// `markup` with `definitions` inserted at `at` (clamped to its end).
std::string with_definitions(std::string markup, std::size_t at, std::string_view definitions);

}  // namespace kestrevane::markup
