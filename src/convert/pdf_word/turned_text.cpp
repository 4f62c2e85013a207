/*
 * Groups turned runs by baseline angle in whole degrees, lays each group out as if it were
 * horizontal, then rotates the line starts back into page space and merges them with the page's
 * lines by height. The merge expects `lines` already sorted by `y`.
 */
#include "convert/pdf_word/turned_text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qv::convert::pdf_word {
namespace {

struct Direction {
  double ux = 1, uy = 0;
};

// Glyphs of one line share a direction to well within a degree.
long direction_key(const TurnedRun& turned) { return std::lround(std::atan2(turned.uy, turned.ux) * 180.0 / M_PI); }

}  // namespace

std::vector<TextLine> add_turned_lines(std::vector<TextLine> lines, std::span<const TurnedRun> turned) {
  std::map<long, std::pair<Direction, std::vector<TextRun>>> by_direction;
  for (const TurnedRun& t : turned) {
    auto& [direction, runs] = by_direction[direction_key(t)];
    // The group's first run sets the direction used for all of it.
    if (runs.empty()) direction = {t.ux, t.uy};
    runs.push_back(t.run);
  }
  std::vector<TextLine> placed;
  for (auto& [key, group] : by_direction) {
    const auto& [direction, runs] = group;
    for (TextLine line : layout_page_text(runs, {})) {
      // Back from the baseline's frame into page space.
      const double x = line.x * direction.ux - line.y * direction.uy;
      // For direction (0, 1), a line at (100, -50) lands at (50, 100).
      const double y = line.x * direction.uy + line.y * direction.ux;
      // Not-a-number would break the ordering the sort needs.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      // Needs the old `line.x`, so it runs before the assignment below.
      for (TextPiece& piece : line.pieces) piece.x += x - line.x;
      line.x = x;
      line.y = y;
      placed.push_back(std::move(line));
    }
  }
  if (placed.empty()) return lines;
  std::stable_sort(placed.begin(), placed.end(), [](const TextLine& a, const TextLine& b) { return a.y < b.y; });
  std::vector<TextLine> out;
  out.reserve(lines.size() + placed.size());
  std::merge(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()),
             std::make_move_iterator(placed.begin()), std::make_move_iterator(placed.end()), std::back_inserter(out),
             [](const TextLine& a, const TextLine& b) { return a.y < b.y; });
  return out;
}

}  // namespace qv::convert::pdf_word
