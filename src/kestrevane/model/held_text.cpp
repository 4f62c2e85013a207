/*
 * Stores a sheet cell's plain paragraph as two parts: its text, kept in the cell, and the rest, a
 * look shared between cells that match. Expanding joins the parts into a block, folding drops that
 * block while the parts remain, and releasing keeps the block and drops the parts. After a release
 * the cell has no look, so all three passes skip it.
 */
#include "kestrevane/model/held_text.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "kestrevane/model/block.h"

namespace kestrevane::model {
namespace {

// Exactly one run is required because expand and held_run take runs.front() of the look unchecked.
bool plain_one_run(const Paragraph& paragraph) {
  if (paragraph.runs.size() != 1 || paragraph.drop_cap) return false;
  const Run& run = paragraph.runs.front();
  return !run.link && !run.footnote && !run.text_box && !run.math;
}

template <typename Change>
void each_held_cell(std::span<Page> pages, Change change) {
  for (Page& page : pages) {
    auto* sheet = std::get_if<SheetPage>(&page.kind);
    if (!sheet) continue;
    for (TableRow& row : sheet->table.rows) {
      for (TableCell& cell : row.cells) {
        if (cell.held.look) change(cell);
      }
    }
  }
}

void expand(TableCell& cell) {
  // A cell that already has blocks is left alone, so expanding twice does not duplicate the
  // paragraph.
  if (!cell.blocks.empty()) return;
  Paragraph paragraph = *cell.held.look;
  paragraph.runs.front().text = cell.held.text;
  cell.blocks.push_back(Block{std::move(paragraph)});
}

}  // namespace

void HeldLooks::hold(TableCell& cell, Paragraph paragraph) {
  if (!plain_one_run(paragraph)) {
    cell.blocks.push_back(Block{std::move(paragraph)});
    return;
  }
  cell.held.text = std::move(paragraph.runs.front().text);
  // Looks are compared whole, so the text must be emptied first; a moved-from string has no
  // guaranteed content.
  paragraph.runs.front().text.clear();
  cell.held.look = shared(std::move(paragraph));
}

std::shared_ptr<const Paragraph> HeldLooks::shared(Paragraph look) {
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    if (!(*seen_[i] == look)) continue;
    // Most recent first: a sheet's columns repeat a few looks row after row.
    const auto at = seen_.begin() + static_cast<std::ptrdiff_t>(i);
    // With looks A, B, C and a match on C, the order becomes C, A, B.
    std::rotate(seen_.begin(), at, at + 1);
    return seen_.front();
  }
  constexpr std::size_t kKept = 16;
  // Drops the look unused for longest; cells that hold it keep it alive through their own
  // pointers.
  if (seen_.size() == kKept) seen_.pop_back();
  seen_.insert(seen_.begin(), std::make_shared<const Paragraph>(std::move(look)));
  return seen_.front();
}

void expand_held_text(std::span<Page> pages) { each_held_cell(pages, expand); }

void fold_held_text(std::span<Page> pages) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  each_held_cell(pages, [](TableCell& cell) { std::vector<Block>().swap(cell.blocks); });
}

void release_held_text(std::span<Page> pages) {
  each_held_cell(pages, [](TableCell& cell) {
    // Must come before the reset, since it reads the held look and text.
    expand(cell);
    cell.held = HeldText{};
  });
}

}  // namespace kestrevane::model
