#include "kestrevane/typst_gen/tables/placed_text.h"

#include "kestrevane/markup/escape.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/kept_numbers.h"

namespace kestrevane::typst_gen {
namespace {

// What a row's paragraph keeps clear of its table's right side, so that it never breaks
// however the engine's advances differ from the measured ones.
constexpr double kRowSlack = 0.5;

// Plain text goes to the place as a string: no content block to parse and evaluate a row.
std::string row_markup(const PlacedLine& row) {
  const std::string at =
      "place(top + left, dx: " + kept_short_num(row.x) + "pt, dy: " + kept_short_num(row.baseline) + "pt";
  if (row.plain) return at + ", \"" + markup::escape_typst_string(*row.plain) + "\")\n";
  return at + ")[" + row.body + "]\n";
}

}  // namespace

void PlacedText::Channel::enter(const std::optional<std::string>& rule) {
  if (open_rule == rule) return;
  if (open_rule) text += "}\n";
  if (rule) text += "{\nset text(" + *rule + ")\n";
  open_rule = rule;
}

// One text throughout, and one line however the engine's advances differ from the measure:
// only text standing bare under one rule, and never wider than the room.
bool PlacedText::joins_row(const PlacedLine& line, const std::optional<std::string>& rule) const {
  if (!row_ || row_rule_ != rule || !row_->bare || !line.bare) return false;
  if (!(line.separator > 0) || line.separator != row_->separator) return false;
  if (line.baseline != row_->baseline || line.x < row_end_) return false;
  const double limit = line.room - kRowSlack;
  return line.x + line.natural_width - row_->x <= limit &&
         row_drawn_ + line.separator + line.natural_width <= limit;
}

void PlacedText::append(std::string cell, std::optional<PlacedLine> line, const std::optional<std::string>& rule) {
  if (!line) {
    cells_.enter(rule);
    cells_.text += cell;
    return;
  }
  const double end = line->x + line->natural_width;
  if (joins_row(*line, rule)) {
    row_gaps_.push_back(line->x - row_end_);
    row_drawn_ += line->separator + line->natural_width;
    row_->body += render::kPlacedRowSeparator;
    row_->body += line->body;
    if (row_->plain && line->plain) {
      *row_->plain += render::kPlacedRowSeparator;
      *row_->plain += *line->plain;
    } else {
      row_->plain.reset();
    }
  } else {
    close_row();
    row_rule_ = rule;
    row_drawn_ = line->natural_width;
    row_ = std::move(line);
  }
  row_end_ = end;
}

void PlacedText::close_row() {
  if (!row_) return;
  rows_.enter(row_rule_);
  rows_.text += row_markup(*row_);
  gaps_.insert(gaps_.end(), row_gaps_.begin(), row_gaps_.end());
  row_gaps_.clear();
  row_.reset();
}

std::string PlacedText::finish_cells() const { return cells_.closed(); }

std::string PlacedText::finish_lines() const {
  Channel rows = rows_;
  std::vector<double> gaps = gaps_;
  if (row_) {
    rows.enter(row_rule_);
    rows.text += row_markup(*row_);
    gaps.insert(gaps.end(), row_gaps_.begin(), row_gaps_.end());
  }
  if (rows.text.empty()) return {};
  std::string out;
  if (!gaps.empty()) {
    out += "metadata(\"";
    for (const double gap : gaps) {
      out += kept_short_num(gap);
      out += ' ';
    }
    out += "\")\n";
  }
  return out + rows.closed();
}

}  // namespace kestrevane::typst_gen
