#pragma once

#include <memory>
#include <span>
#include <vector>

#include "kestrevane/model/page.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {

// Gives each cell it holds the look of an earlier cell that prints alike.
class HeldLooks {
 public:
  // The paragraph as the cell's held text when it is one run of plain text, else as its
  // block.
  void hold(TableCell& cell, Paragraph paragraph);

 private:
  std::shared_ptr<const Paragraph> shared(Paragraph look);
  std::vector<std::shared_ptr<const Paragraph>> seen_;
};

// The run a held cell prints, its text aside; null when the cell holds none.
inline const Run* held_run(const TableCell& cell) {
  return cell.held.look ? &cell.held.look->runs.front() : nullptr;
}

// A held cell's paragraph made into its block, the text still held, and taken away again.
void expand_held_text(std::span<Page> pages);
void fold_held_text(std::span<Page> pages);
// Every held cell's paragraph made into its block for good.
void release_held_text(std::span<Page> pages);

}  // namespace kestrevane::model
