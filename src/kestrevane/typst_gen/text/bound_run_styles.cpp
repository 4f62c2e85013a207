/*
 * Collects distinct run settings as numbered `#let` bindings and keeps, per thread, a pointer to
 * the collector in force.
 */
#include "kestrevane/typst_gen/text/bound_run_styles.h"

namespace kestrevane::typst_gen {
namespace {

BoundRunStyles*& current() {
  // Per thread: pieces of one document write their markup side by side.
  thread_local BoundRunStyles* styles = nullptr;
  return styles;
}

}  // namespace

const std::string& BoundRunStyles::name_for(const std::string& args) {
  // An existing key is left alone, so repeated arguments return the earlier name without a second
  // definition.
  auto [at, added] = names_.try_emplace(args);
  if (added) {
    at->second = "zvk-sheet-run-" + std::to_string(counter_++);
    definitions_ += "#let " + at->second + " = text.with(" + args + ")\n";
  }
  return at->second;
}

BoundRunStylesScope::BoundRunStylesScope(BoundRunStyles* styles) : previous_(current()) { current() = styles; }

// Nested scopes must end innermost first.
BoundRunStylesScope::~BoundRunStylesScope() { current() = previous_; }

BoundRunStyles* bound_run_styles() { return current(); }

}  // namespace kestrevane::typst_gen
