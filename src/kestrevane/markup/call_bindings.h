// Element settings bound once per document. A long document repeats a few distinct
// argument lists of the text and table cell calls thousands of times; each copy costs
// the engine a syntax tree and an evaluated value. Bound at the top
// (`#let zvk-text-N = text.with(ARGS)`) and called by name, every call still makes the
// same element.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kestrevane::markup {

enum class BoundCall { Text, TableCell };

class CallBindings {
 public:
  // The name bound to `callee` with `args`, bound now when they are new.
  const std::string& name_for(BoundCall callee, std::string_view args);
  // One `#let` line per binding, in the order first used.
  const std::string& definitions() const { return definitions_; }

 private:
  std::map<std::pair<BoundCall, std::string>, std::string, std::less<>> names_;
  std::string definitions_;
};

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

// `markup` with `definitions` inserted at `at` (clamped to its end).
std::string with_definitions(std::string markup, std::size_t at, std::string_view definitions);

}  // namespace kestrevane::markup
