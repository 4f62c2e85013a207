#include "kestrevane/typst_gen/tables/placed_text.h"

#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen {
namespace {

// What a row's paragraph keeps clear of its table's right side, so that it never breaks
// however the engine's advances differ from the measured ones.
constexpr double kRowSlack = 0.5;

std::string row_markup(const PlacedLine& row) {
  return "place(top + left, dx: " + pt(row.x) + ", dy: " + pt(row.baseline) + ")[" + row.body + "]\n";
}

}  // namespace

void PlacedText::append(std::string cell, std::optional<PlacedLine> line) {
  if (!line) {
    close_row();
    text_ += cell;
    return;
  }
  holds_lines_ = true;
  const double end = line->x + line->natural_width;
  const bool joins = row_ && line->baseline == row_->baseline && line->x >= row_end_ &&
                     end - row_->x <= line->room - kRowSlack;
  if (joins) {
    row_->body += "#h(" + pt(line->x - row_end_) + ")" + line->body;
  } else {
    close_row();
    row_ = std::move(line);
  }
  row_end_ = end;
}

void PlacedText::close_row() {
  if (row_) text_ += row_markup(*row_);
  row_.reset();
}

void PlacedText::close_group() {
  close_row();
  if (group_open_) text_ += "}\n";
  group_open_ = false;
}

std::string PlacedText::finish() const {
  std::string out = text_;
  if (row_) out += row_markup(*row_);
  if (group_open_) out += "}\n";
  return out;
}

}  // namespace kestrevane::typst_gen
