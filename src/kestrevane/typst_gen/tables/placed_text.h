// The text of a sheet page's placed cells, in the order written. A run of cells whose text
// all takes one argument list shares one `set text` of it: the engine then resolves the
// font list, size and colour once for the run instead of once in every cell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/markup/call_bindings.h"

namespace kestrevane::typst_gen {

class PlacedText {
 public:
  // `write(out)` writes one cell, or declines (false) and leaves `out` alone. It may be
  // called twice for one cell.
  template <class Write>
  ConvertOutcome<bool> place(Write&& write);

  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  // The markup, in code mode, every group closed.
  std::string finish() const;

 private:
  // Adds a cell written under `rule_` that `scope` watched.
  template <class Write>
  ConvertOutcome<bool> add(std::string cell, const markup::SettledTextScope& scope, Write& write);
  void close_group();

  std::string text_;
  std::optional<std::string> rule_;  // what the next cell is written for
  bool group_open_ = false;          // `rule_` is in force at the end of `text_`
};

template <class Write>
ConvertOutcome<bool> PlacedText::place(Write&& write) {
  std::string cell;
  markup::SettledTextScope scope(rule_ ? &*rule_ : nullptr);
  ConvertOutcome<bool> written = write(cell);
  if (!written || !written.value()) return written;
  return add(std::move(cell), scope, write);
}

template <class Write>
ConvertOutcome<bool> PlacedText::add(std::string cell, const markup::SettledTextScope& scope, Write& write) {
  const std::optional<std::string>& shared = scope.shared_args();
  if (rule_ && shared == rule_) {
    if (!group_open_) text_ += "{\nset text(" + *rule_ + ")\n";
    group_open_ = true;
    text_ += cell;
    return true;
  }
  close_group();
  rule_.reset();
  if (scope.settled_calls() > 0) {
    // Some of its text was written for the rule, and the rest not: once more without it.
    cell.clear();
    markup::SettledTextScope plain(nullptr);
    ConvertOutcome<bool> again = write(cell);
    if (!again || !again.value()) return again;
  }
  text_ += cell;
  rule_ = shared;
  return true;
}

}  // namespace kestrevane::typst_gen
