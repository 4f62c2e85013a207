#include "kestrevane/model/slide_budget.h"

#include <variant>

#include "kestrevane/model/block.h"
#include "kestrevane/model/budget.h"

namespace kestrevane::model {

SlideWork slide_work(const FixedPage& slide) {
  SlideWork work;
  for (const FixedElement& element : slide.elements) {
    if (const auto* box = std::get_if<TextBoxShape>(&element.kind)) {
      if (!box->blocks.empty()) ++work.text_shapes;
    } else if (const auto* table = std::get_if<Table>(&element.kind)) {
      for (const TableRow& row : table->rows) work.table_cells += row.cells.size();
    }
  }
  return work;
}

std::optional<std::string> slide_over_budget(const std::vector<Page>& pages) {
  std::size_t number = 0;
  for (const Page& page : pages) {
    const auto* slide = std::get_if<FixedPage>(&page.kind);
    if (!slide) continue;
    ++number;
    const SlideWork work = slide_work(*slide);
    const auto over = [&](std::uint64_t bound, const char* what) {
      return "Slide " + std::to_string(number) + " holds more than " + std::to_string(bound) + " " + what +
             ", exceeding the safety limit.";
    };
    if (work.text_shapes > budget::kMaxSlideTextShapes) return over(budget::kMaxSlideTextShapes, "text shapes");
    if (work.table_cells > budget::kMaxSlideTableCells) return over(budget::kMaxSlideTableCells, "table cells");
  }
  return std::nullopt;
}

}  // namespace kestrevane::model
