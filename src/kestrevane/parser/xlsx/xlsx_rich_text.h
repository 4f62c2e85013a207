// The runs of a spreadsheet cell's rich text, with their theme fonts and colours.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

class XlsxRichTextRuns {
 public:
  XlsxRichTextRuns(std::span<const workbook::XlsxRichTextRun> runs, const model::TextStyle& base,
                   const SheetDefaultFont* sheet_font, const workbook::WorkbookColorScheme* scheme)
      : runs_(runs), base_(base), sheet_font_(sheet_font), scheme_(scheme) {}

  // Runs with empty text are skipped.
  std::optional<model::Run> next_xlsx_rich_text_run();

 private:
  model::TextStyle run_style(const workbook::XlsxFont& font) const;

  std::span<const workbook::XlsxRichTextRun> runs_;
  std::size_t index_ = 0;
  model::TextStyle base_;
  const SheetDefaultFont* sheet_font_;
  const workbook::WorkbookColorScheme* scheme_;
};

}  // namespace kestrevane::parser::xlsx
