// The workbook records the XLSX reader fills and these helpers read: only the fields
// the helpers need.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"

namespace kestrevane::parser::xlsx::workbook {

struct XlsxBorderSide {
  std::optional<std::string> style;  // absent: "none"
  std::optional<SpreadsheetColor> color;
};

struct XlsxBorder {
  std::optional<XlsxBorderSide> top;
  std::optional<XlsxBorderSide> bottom;
  std::optional<XlsxBorderSide> left;
  std::optional<XlsxBorderSide> right;
  std::optional<XlsxBorderSide> diagonal;
};

struct XlsxPatternFill {
  std::optional<std::string> pattern_type;  // absent: "none"
  std::optional<SpreadsheetColor> fg_color;
  std::optional<SpreadsheetColor> bg_color;
};

struct XlsxFill {
  std::optional<XlsxPatternFill> pattern_fill;  // absent for a gradient fill
};

enum class XlsxUnderline : std::uint8_t { Double, DoubleAccounting, None, Single, SingleAccounting };

struct XlsxFont {
  std::optional<double> size;
  std::string name;
  ThemeSlot scheme = ThemeSlot::None;       // the default slot
  std::optional<ThemeSlot> scheme_explicit;  // wins when set
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> strike;
  std::optional<XlsxUnderline> underline;
  SpreadsheetColor color;
  std::optional<std::uint32_t> family_kind;  // 1 roman, 2 swiss, 3 modern, 4 script, 5 decorative
  std::optional<std::uint32_t> charset;       // Windows character set

  ThemeSlot slot() const { return scheme_explicit.value_or(scheme); }
};

struct XlsxAlignment {
  bool wrap_text = false;
  std::optional<std::string> horizontal;  // as written: "left", "center", "general", ...
  std::optional<std::string> vertical;
  std::uint32_t indent = 0;  // levels
  std::uint32_t text_rotation = 0;  // as written: 1–90 up, 91–180 down, 255 stacked letters
};

struct XlsxCellStyle {
  std::optional<XlsxBorder> border;
  std::optional<XlsxFill> fill;
  std::optional<XlsxAlignment> alignment;
  std::optional<XlsxFont> font;
  std::string number_format;  // the code; empty for General
};

// One style record shared by every cell of the same `xf`.
class SharedCellStyle {
 public:
  SharedCellStyle() = default;
  explicit SharedCellStyle(std::shared_ptr<const XlsxCellStyle> style) : style_(std::move(style)) {}

  const XlsxCellStyle& operator*() const { return style_ ? *style_ : empty(); }
  const XlsxCellStyle* operator->() const { return &**this; }

 private:
  static const XlsxCellStyle& empty();
  std::shared_ptr<const XlsxCellStyle> style_;
};

enum class XlsxValueKind : std::uint8_t { Empty, Number, Text, Boolean, Error, Date };

// One run of a cell's rich text.
struct XlsxRichTextRun {
  std::string text;
  std::optional<XlsxFont> font;
};
using XlsxRichText = std::vector<XlsxRichTextRun>;

struct XlsxCell {
  std::uint32_t column = 1;  // 1-based
  std::uint32_t row = 1;     // 1-based
  XlsxValueKind kind = XlsxValueKind::Empty;
  std::string text;  // the value as text
  bool has_formula = false;
  SharedCellStyle style;
  std::shared_ptr<const XlsxRichText> rich_text;  // shared with the string table; none for plain text
};

// Cells keyed row first, so one row's cells are a contiguous range in column order.
struct CellKey {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  auto operator<=>(const CellKey&) const = default;
};
using XlsxCellMap = std::map<CellKey, XlsxCell>;

struct XlsxColumn {
  std::uint32_t index = 0;  // 1-based
  std::optional<double> width;
  bool hidden = false;  // hidden or in a collapsed outline group: it does not print
};

struct XlsxRow {
  std::optional<double> ht;
  bool custom_height = false;
  bool hidden = false;  // hidden or in a collapsed outline group: it does not print
  bool thick_bottom = false;
  SharedCellStyle style;  // the row's own format (customFormat), else the empty style
};

struct XlsxSheetFormat {
  std::optional<double> default_row_height;
  bool custom_height = false;
};

// A missing first bound counts as 1, a missing last bound as the first.
struct XlsxMergedRange {
  std::optional<std::uint32_t> first_column;
  std::optional<std::uint32_t> first_row;
  std::optional<std::uint32_t> last_column;
  std::optional<std::uint32_t> last_row;

  bool contains(std::uint32_t column, std::uint32_t row) const;
};

struct Worksheet {
  std::map<std::uint32_t, XlsxRow> rows;  // by 1-based row number
  XlsxSheetFormat format;
  XlsxCellMap cells;
  std::vector<XlsxMergedRange> merged;
  std::vector<XlsxColumn> columns;
};

// Shows a cell value through a number-format code, as the workbook's formatter does.
class XlsxNumberFormatter {
 public:
  virtual ~XlsxNumberFormatter() = default;
  // An empty code formats as "General".
  virtual std::string format(double value, std::string_view code) const = 0;
  // What its numbers print as their decimal point.
  virtual std::string_view decimal_separator() const { return "."; }
};

// The workbook's formatter for the cell builder.
class WorkbookNumberFormatter final : public XlsxNumberFormatter {
 public:
  explicit WorkbookNumberFormatter(bool date1904 = false, model::NumberSeparators separators = {})
      : date1904_(date1904), separators_(std::move(separators)) {}
  std::string format(double value, std::string_view code) const override {
    return codes_.format(value, code, date1904_, separators_);
  }
  std::string_view decimal_separator() const override { return separators_.decimal; }

 private:
  bool date1904_;
  model::NumberSeparators separators_;
  model::NumberFormatMemo codes_;
};

struct PageSetup {
  std::optional<std::uint32_t> paper_size;
  std::optional<std::string> orientation;
};

// Inches, as written; a value that is not a finite number is absent.
struct MarginsInches {
  std::optional<double> left;
  std::optional<double> right;
  std::optional<double> top;
  std::optional<double> bottom;
  std::optional<double> header;
  std::optional<double> footer;
};

// Which `pageMargins` attributes are written.
struct PageMarginPresence {
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;
  bool header = false;
  bool footer = false;
  bool operator==(const PageMarginPresence&) const = default;
};

struct PrintOptions {
  bool grid_lines = false;
  bool headings = false;
  bool horizontal_centered = false;
  bool vertical_centered = false;
  bool operator==(const PrintOptions&) const = default;
};

enum class SheetState : std::uint8_t { Visible, Hidden, VeryHidden };

}  // namespace kestrevane::parser::xlsx::workbook
