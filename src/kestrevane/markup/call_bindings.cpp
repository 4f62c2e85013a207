/*
 * Writes the heads of text, table cell and block calls in a form chosen by two thread-local slots.
 * A text call matching the innermost settled scope is written short; otherwise an open binding
 * scope supplies a bound name, and without one the arguments are written out. Each scope saves its
 * slot's earlier value and puts it back, so scopes must close in reverse order on the thread that
 * opened them. The `#let` lines gather in the bindings, and the caller has to place them ahead of
 * the markup using the names.
 */
#include "kestrevane/markup/call_bindings.h"

#include <algorithm>

namespace kestrevane::markup {
namespace {

CallBindings*& bindings_slot() {
  thread_local CallBindings* bindings = nullptr;
  return bindings;
}

SettledTextScope*& settled_slot() {
  thread_local SettledTextScope* settled = nullptr;
  return settled;
}

struct CalleeWords {
  std::string_view code;  // what the binding calls
  std::string_view name;  // the word in the bound name
};

CalleeWords words_of(BoundCall callee) {
  switch (callee) {
    case BoundCall::TableCell: return {"table.cell", "cell-"};
    case BoundCall::Block: return {"block", "block-"};
    case BoundCall::Text: break;
  }
  return {"text", "text-"};
}

}  // namespace

CallBindings::CallBindings(std::string stem, std::uint64_t& counter) : stem_(std::move(stem)), counter_(&counter) {}

const std::string& CallBindings::name_for(BoundCall callee, std::string_view args) {
  auto key = std::make_pair(callee, std::string(args));
  if (const auto found = names_.find(key); found != names_.end()) return found->second;
  const CalleeWords words = words_of(callee);
  // All three callees draw on one counter: from 0, a text binding and then a cell binding become
  // zvk-text-0 and zvk-cell-1.
  std::string name = stem_ + std::string(words.name) + std::to_string((*counter_)++);
  definitions_ += "#let " + name + " = ";
  definitions_ += words.code;
  definitions_ += callee == BoundCall::Block ? "(" : ".with(";
  definitions_ += args;
  definitions_ += ")\n";
  // Map nodes stay put, so the returned reference outlives later insertions.
  return names_.emplace(std::move(key), std::move(name)).first->second;
}

SettledTextScope::SettledTextScope(const std::string* args)
    : args_(args), previous_(std::exchange(settled_slot(), this)) {}
SettledTextScope::~SettledTextScope() { settled_slot() = previous_; }

void SettledTextScope::note_call(std::string_view args) {
  // Counted before the early return, so short calls still add up once the text is mixed.
  if (settles(args)) ++settled_calls_;
  if (mixed_) return;
  if (!shared_) {
    shared_ = std::string(args);
  } else if (*shared_ != args) {
    // Mixing is final: after "a", "b", a further "a" does not bring the shared arguments back.
    mixed_ = true;
    shared_.reset();
  }
}

void SettledTextScope::note_text_without_call() {
  mixed_ = true;
  shared_.reset();
}

void note_text_without_call() {
  if (SettledTextScope* settled = settled_slot()) settled->note_text_without_call();
}

bool text_call_settles(std::string_view args) {
  SettledTextScope* settled = settled_slot();
  // A call that does not settle is left unnoted here; write_call_open notes it when it is written.
  if (!settled || !settled->settles(args)) return false;
  settled->note_call(args);
  return true;
}

CallBindingScope::CallBindingScope(CallBindings& bindings) : previous_(std::exchange(bindings_slot(), &bindings)) {}
CallBindingScope::~CallBindingScope() { bindings_slot() = previous_; }

void write_call_open(std::string& out, BoundCall callee, std::string_view args) {
  write_call_open(out, callee, args, {});
}

void write_call_open(std::string& out, BoundCall callee, std::string_view args, std::string_view own_args) {
  // Comes before the bindings, so a settled call leaves no unused `#let` behind.
  if (SettledTextScope* settled = settled_slot(); settled && callee == BoundCall::Text) {
    settled->note_call(args);
    if (settled->settles(args)) {
      out += "text";
      if (!own_args.empty()) {
        out += '(';
        out += own_args;
        out += ')';
      }
      out += '[';
      return;
    }
  }
  if (CallBindings* bindings = bindings_slot()) {
    out += bindings->name_for(callee, args);
    if (!own_args.empty()) {
      out += '(';
      out += own_args;
      out += ')';
    }
  } else {
    out += words_of(callee).code;
    out += '(';
    out += args;
    if (!args.empty() && !own_args.empty()) out += ", ";
    out += own_args;
    out += ')';
  }
  out += '[';
}

void write_bound_element(std::string& out, BoundCall callee, std::string_view args) {
  out += '#';
  if (CallBindings* bindings = bindings_slot()) {
    out += bindings->name_for(callee, args);
    return;
  }
  out += words_of(callee).code;
  out += '(';
  out += args;
  out += ')';
}

bool call_bindings_open() { return bindings_slot() != nullptr; }

std::string with_definitions(std::string markup, std::size_t at, std::string_view definitions) {
  // Inserting past the end would throw, hence the clamp.
  markup.insert(std::min(at, markup.size()), definitions);
  return markup;
}

}  // namespace kestrevane::markup
