/*
 * Adds each slide's text shapes and table cells to totals kept in the object, so one instance must
 * serve the whole deck, and returns a parse error once a total passes its bound.
 */
#include "kestrevane/parser/pptx/pptx_deck_budget.h"

#include <string>

#include "kestrevane/model/budget.h"
#include "kestrevane/model/slide_budget.h"

namespace kestrevane::parser::pptx {
namespace {

ConvertError over(std::uint64_t bound, const char* what) {
  return ConvertError::parse("The presentation's slides hold more than " + std::to_string(bound) + " " + what +
                             ", exceeding the safety limit.");
}

}  // namespace

std::optional<ConvertError> DeckBudget::add(const model::FixedPage& slide) {
  const model::SlideWork work = model::slide_work(slide);
  text_shapes_ += work.text_shapes;
  table_cells_ += work.table_cells;
  // A total equal to its bound still passes; text shapes are reported first when both are over.
  if (text_shapes_ > model::budget::kMaxDeckTextShapes) return over(model::budget::kMaxDeckTextShapes, "text shapes");
  if (table_cells_ > model::budget::kMaxDeckTableCells) return over(model::budget::kMaxDeckTableCells, "table cells");
  return std::nullopt;
}

}  // namespace kestrevane::parser::pptx
