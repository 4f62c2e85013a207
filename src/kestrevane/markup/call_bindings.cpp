#include "kestrevane/markup/call_bindings.h"

#include <algorithm>

namespace kestrevane::markup {
namespace {

CallBindings*& bindings_slot() {
  thread_local CallBindings* bindings = nullptr;
  return bindings;
}

std::string_view callee_code(BoundCall callee) { return callee == BoundCall::Text ? "text" : "table.cell"; }
std::string_view name_prefix(BoundCall callee) { return callee == BoundCall::Text ? "zvk-text-" : "zvk-cell-"; }

}  // namespace

const std::string& CallBindings::name_for(BoundCall callee, std::string_view args) {
  auto key = std::make_pair(callee, std::string(args));
  if (const auto found = names_.find(key); found != names_.end()) return found->second;
  std::string name = std::string(name_prefix(callee)) + std::to_string(names_.size());
  definitions_ += "#let " + name + " = ";
  definitions_ += callee_code(callee);
  definitions_ += ".with(";
  definitions_ += args;
  definitions_ += ")\n";
  return names_.emplace(std::move(key), std::move(name)).first->second;
}

CallBindingScope::CallBindingScope(CallBindings& bindings) : previous_(std::exchange(bindings_slot(), &bindings)) {}
CallBindingScope::~CallBindingScope() { bindings_slot() = previous_; }

void write_call_open(std::string& out, BoundCall callee, std::string_view args) {
  if (CallBindings* bindings = bindings_slot()) {
    out += bindings->name_for(callee, args);
  } else {
    out += callee_code(callee);
    out += '(';
    out += args;
    out += ')';
  }
  out += '[';
}

std::string with_definitions(std::string markup, std::size_t at, std::string_view definitions) {
  markup.insert(std::min(at, markup.size()), definitions);
  return markup;
}

}  // namespace kestrevane::markup
