/*
 * Builds link areas around slide elements and rewrites internal link targets from old indices to
 * new ones. A target missing from the map costs the link: an area is removed whole, while a run
 * keeps its text and loses only its link. The new index overwrites the old one, so a second pass
 * with the same map would look up numbers that are already converted.
 */
#include "kestrevane/parser/pptx/pptx_deck_links.h"

#include <cmath>

#include "kestrevane/model/block.h"

namespace kestrevane::parser::pptx {

namespace {

using Positions = std::map<std::uint64_t, std::uint64_t>;

// False when the link must go.
bool renumber(model::LinkTarget& target, const Positions& positions) {
  // Targets of other kinds hold no index to convert; they are left alone and count as kept.
  auto* internal = std::get_if<model::link_target::Internal>(&target);
  if (!internal) return true;
  const auto found = positions.find(internal->index);
  if (found == positions.end()) return false;
  internal->index = found->second;
  return true;
}

void renumber_runs(std::vector<model::Run>& runs, const Positions& positions) {
  for (auto& run : runs)
    if (run.link && !renumber(*run.link, positions)) run.link.reset();
}

void renumber_blocks(std::vector<model::Block>& blocks, const Positions& positions) {
  for (auto& block : blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      renumber_runs(paragraph->runs, positions);
    } else if (auto* table = std::get_if<model::Table>(&block.kind)) {
      // Cells hold blocks of their own, so the walk recurses and reaches tables nested inside
      // cells.
      for (auto& row : table->rows)
        for (auto& cell : row.cells) renumber_blocks(cell.blocks, positions);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (auto& item : list->items)
        for (auto& item_paragraph : item.paragraphs) renumber_runs(item_paragraph.runs, positions);
    }
  }
}

}  // namespace

void push_link_area(std::vector<model::LinkArea>& areas, std::span<const model::FixedElement> elements,
                    const model::LinkTarget& link) {
  if (elements.empty()) return;
  // fmin and fmax pass over a NaN when the other side is a number.
  double x0 = elements[0].x, y0 = elements[0].y;
  double x1 = elements[0].x + elements[0].width, y1 = elements[0].y + elements[0].height;
  for (const auto& e : elements.subspan(1)) {
    x0 = std::fmin(x0, e.x);
    y0 = std::fmin(y0, e.y);
    x1 = std::fmax(x1, e.x + e.width);
    y1 = std::fmax(y1, e.y + e.height);
  }
  // A NaN survives when no element gave a number for that side, as with a single element, and
  // infinities pass through fmin and fmax; either way no area is added.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  areas.push_back(model::LinkArea{x0, y0, x1 - x0, y1 - y0, link});
}

void renumber_slide_links(std::vector<model::Page>& pages, const Positions& positions) {
  for (auto& page : pages) {
    auto* fixed = std::get_if<model::FixedPage>(&page.kind);
    if (!fixed) continue;
    std::erase_if(fixed->links, [&](model::LinkArea& area) { return !renumber(area.target, positions); });
    for (auto& element : fixed->elements) {
      // Runs are reached through text boxes and through tables placed directly on the page; both
      // routes end in renumber_blocks.
      if (auto* box = std::get_if<model::TextBoxShape>(&element.kind)) {
        renumber_blocks(box->blocks, positions);
      } else if (auto* table = std::get_if<model::Table>(&element.kind)) {
        for (auto& row : table->rows)
          for (auto& cell : row.cells) renumber_blocks(cell.blocks, positions);
      }
    }
  }
}

}  // namespace kestrevane::parser::pptx
