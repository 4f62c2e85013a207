// The text of a sheet page's placed cells, in the order written. A run of cells whose text
// all takes one argument list shares one `set text` of it: the engine then resolves the
// font list, size and colour once for the run instead of once in every cell. The lines of
// one row that the writer placed itself go into one paragraph, spaced apart: the engine
// lays out a paragraph a row instead of a placed paragraph a cell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "kestrevane/convert.h"
#include "kestrevane/markup/call_bindings.h"

namespace kestrevane::typst_gen {

// One line of a cell's text at its natural advances, which the writer placed itself: its
// left end `x` and its baseline from the table's top left corner, in a table `room` wide.
struct PlacedLine {
  double x = 0.0;
  double baseline = 0.0;
  double natural_width = 0.0;
  double room = 0.0;
  std::string body;  // markup mode
};

class PlacedText {
 public:
  // `write(out, line)` writes one cell into `out` (code mode) or sets `line`, or declines
  // (false) and leaves both alone. It may be called twice for one cell.
  template <class Write>
  ConvertOutcome<bool> place(Write&& write);

  std::size_t size() const { return text_.size() + (row_ ? row_->body.size() : 0); }
  bool empty() const { return text_.empty() && !row_; }
  // Whether some text was placed by the writer at its natural advances.
  bool holds_lines() const { return holds_lines_; }
  // The markup, in code mode, every group closed.
  std::string finish() const;

 private:
  // Adds a cell written under `rule_` that `scope` watched.
  template <class Write>
  ConvertOutcome<bool> add(std::string cell, std::optional<PlacedLine> line, const markup::SettledTextScope& scope,
                           Write& write);
  void append(std::string cell, std::optional<PlacedLine> line);
  void close_group();
  void close_row();

  std::string text_;
  std::optional<std::string> rule_;  // what the next cell is written for
  bool group_open_ = false;          // `rule_` is in force at the end of `text_`
  std::optional<PlacedLine> row_;    // the row's lines so far, as one
  double row_end_ = 0.0;             // where its last line ends
  bool holds_lines_ = false;
};

template <class Write>
ConvertOutcome<bool> PlacedText::place(Write&& write) {
  std::string cell;
  std::optional<PlacedLine> line;
  markup::SettledTextScope scope(rule_ ? &*rule_ : nullptr);
  ConvertOutcome<bool> written = write(cell, line);
  if (!written || !written.value()) return written;
  return add(std::move(cell), std::move(line), scope, write);
}

template <class Write>
ConvertOutcome<bool> PlacedText::add(std::string cell, std::optional<PlacedLine> line,
                                     const markup::SettledTextScope& scope, Write& write) {
  const std::optional<std::string>& shared = scope.shared_args();
  if (rule_ && shared == rule_) {
    if (!group_open_) {
      close_row();
      text_ += "{\nset text(" + *rule_ + ")\n";
    }
    group_open_ = true;
    append(std::move(cell), std::move(line));
    return true;
  }
  close_group();
  rule_.reset();
  if (scope.settled_calls() > 0) {
    // Some of its text was written for the rule, and the rest not: once more without it.
    cell.clear();
    line.reset();
    markup::SettledTextScope plain(nullptr);
    ConvertOutcome<bool> again = write(cell, line);
    if (!again || !again.value()) return again;
  }
  append(std::move(cell), std::move(line));
  rule_ = shared;
  return true;
}

}  // namespace kestrevane::typst_gen
