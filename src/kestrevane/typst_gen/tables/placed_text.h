// The text of a sheet page's placed cells, in the order written. A run of cells whose text
// all takes one argument list shares one `set text` of it: the engine then resolves the
// font list, size and colour once for the run instead of once in every cell. The lines of
// one row that the writer placed itself go into one paragraph, the cells one text apart by
// a no-break space each: the engine shapes a text a row instead of one a cell, and the
// glyph pacing gives each such space the gap the writer worked out, listed beside them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  bool bare = false;  // text alone, under the text rule in force
  double separator = 0.0;  // a no-break space of its text, as the engine draws it; 0: unknown
  // The body's text, where it is written as nothing but that text: the row is then one
  // string, which the engine evaluates as one element instead of one a word and a space.
  std::optional<std::string> plain;
};

class PlacedText {
 public:
  // `write(out, line)` writes one cell into `out` (code mode) or sets `line`, or declines
  // (false) and leaves both alone. It may be called twice for one cell.
  template <class Write>
  ConvertOutcome<bool> place(Write&& write);

  std::size_t size() const { return cells_.text.size() + rows_.text.size() + (row_ ? row_->body.size() : 0); }
  bool empty() const { return cells_.text.empty() && rows_.text.empty() && !row_; }
  // The cells written whole, in code mode, every group closed.
  std::string finish_cells() const;
  // The lines placed at their natural advances, in code mode, every group closed: first
  // the gaps their no-break spaces stand for, in order, then the rows. Empty when none.
  std::string finish_lines() const;

 private:
  // Markup whose `set text` groups open and close as the rule its cells were written for
  // changes.
  struct Channel {
    std::string text;
    std::optional<std::string> open_rule;

    void enter(const std::optional<std::string>& rule);
    std::string closed() const { return open_rule ? text + "}\n" : text; }
  };

  // Adds a cell written under `rule_` that `scope` watched.
  template <class Write>
  ConvertOutcome<bool> add(std::string cell, std::optional<PlacedLine> line, const markup::SettledTextScope& scope,
                           Write& write);
  // `rule`: the rule the cell was written for, none when it stands alone.
  void append(std::string cell, std::optional<PlacedLine> line, const std::optional<std::string>& rule);
  bool joins_row(const PlacedLine& line, const std::optional<std::string>& rule) const;
  void close_row();

  Channel cells_;
  Channel rows_;
  std::vector<double> gaps_;         // of every closed row's spaces, in order
  std::optional<std::string> rule_;  // what the next cell is written for
  std::optional<PlacedLine> row_;    // the row's lines so far, as one
  std::optional<std::string> row_rule_;
  std::vector<double> row_gaps_;
  double row_end_ = 0.0;             // where its last line ends, at the natural advances
  double row_drawn_ = 0.0;           // its width as the engine draws it, spaces and all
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
    append(std::move(cell), std::move(line), rule_);
    return true;
  }
  rule_.reset();
  if (scope.settled_calls() > 0) {
    // Some of its text was written for the rule, and the rest not: once more without it.
    cell.clear();
    line.reset();
    markup::SettledTextScope plain(nullptr);
    ConvertOutcome<bool> again = write(cell, line);
    if (!again || !again.value()) return again;
  }
  append(std::move(cell), std::move(line), std::nullopt);
  rule_ = shared;
  return true;
}

}  // namespace kestrevane::typst_gen
