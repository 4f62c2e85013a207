#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/model/common.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {

namespace column_layout {

struct Single {
  bool operator==(const Single&) const = default;
};
// `column_count` columns of equal width.
struct Equal {
  bool operator==(const Equal&) const = default;
};
struct Widths {
  std::vector<double> widths;
  std::vector<double> gaps;  // after each column but the last; missing ones are the page's gap
  bool operator==(const Widths&) const = default;
};

}  // namespace column_layout

using ColumnLayout = std::variant<column_layout::Single, column_layout::Equal, column_layout::Widths>;

struct LineNumbering {
  std::optional<double> distance;  // gap between the numbers and the text
  std::uint32_t count_by = 0;      // 0 shows no numbers
  std::uint32_t start = 0;
  std::uint8_t restart = 0;  // 0 every page, 1 every section, 2 continuous
  bool operator==(const LineNumbering&) const = default;
};

enum class PageNumberFormat : std::uint8_t {
  Decimal = 0,
  LowerRoman = 1,
  UpperRoman = 2,
  LowerLetter = 3,
  UpperLetter = 4,
};

struct PageNumbering {
  std::uint8_t restart = 0;  // reset the section's first page number to `start`
  std::uint32_t start = 1;
  PageNumberFormat format = PageNumberFormat::Decimal;
  bool operator==(const PageNumbering&) const = default;
};

struct PageBorders {
  std::array<std::optional<LineStyle>, 4> sides;
  std::array<double, 4> spacings{};  // in the order of `sides`
  std::uint8_t offset_from_page_edge = 0;
  std::uint8_t behind_text = 0;
  TriState display = TriState::NotSet;  // not set: every page
  bool operator==(const PageBorders&) const = default;
};

// A section of flowing content. The size defaults to A4, which is also what a
// section with no usable size gets.
struct FlowPage {
  std::optional<double> line_pitch;
  std::optional<HeaderFooter> header;
  std::optional<HeaderFooter> footer;
  std::optional<HeaderFooter> first_header;
  std::optional<HeaderFooter> first_footer;
  // Only when the document sets different odd and even pages; these win on even pages.
  std::optional<HeaderFooter> even_header;
  std::optional<HeaderFooter> even_footer;
  std::optional<LineNumbering> line_numbering;
  std::vector<Block> blocks;
  ColumnLayout columns;
  double column_gap = 0.0;
  std::uint32_t column_count = 1;
  std::uint8_t column_separator = 0;
  std::array<std::uint8_t, 3> column_separator_extra{};
  PageBorders page_borders;
  double width = 595.28;
  double height = 841.89;
  double margin_top = 0.0;
  double margin_bottom = 0.0;
  double margin_left = 0.0;
  double margin_right = 0.0;
  std::optional<PageNumbering> page_numbering;
  std::uint8_t snap_to_grid = 0;
  std::uint8_t vertical_alignment = 0;  // 0 top, 1 centre, 2 bottom
  std::optional<Rgb> page_color;
  bool operator==(const FlowPage&) const = default;
};

// A clickable area of a slide.
struct LinkArea {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  LinkTarget target;
  bool operator==(const LinkArea&) const = default;
};

// One slide.
struct FixedPage {
  std::vector<FixedElement> elements;  // painting order
  std::vector<LinkArea> links;
  std::optional<std::vector<GradientStop>> background_gradient;
  double background_angle = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::optional<Rgb> background_color;
  std::optional<GradientPath> background_path;  // none: the gradient runs along background_angle
  bool operator==(const FixedPage&) const = default;
};

enum class SheetChartPlacement : std::uint32_t { Placed = 0, PlacedClipped = 1, Unplaced = 2 };

// Positions of the sheet drawing records are pt from the sheet's top-left corner.
struct SheetChart {
  Chart chart;
  SheetChartPlacement placement = SheetChartPlacement::Placed;
  double clip_x = 0.0;      // PlacedClipped only
  double clip_width = 0.0;  // PlacedClipped only
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  double scale = 1.0;
  std::uint32_t anchor_row = 0;
  bool operator==(const SheetChart&) const = default;
};

struct SheetPicture {
  Image image;
  bool clipped = false;
  double visible_width = 0.0;
  double x = 0.0;
  double y = 0.0;
  std::uint32_t anchor_row = 0;
  bool operator==(const SheetPicture&) const = default;
};

struct SheetTextBox {
  std::vector<Paragraph> paragraphs;
  std::optional<LineStyle> outline;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::optional<Rgb> fill;
  bool centred = false;  // text centred vertically
  // DrawingML's own: a tenth of an inch beside the text, half that above and below.
  Insets insets{.top = 3.6, .right = 7.2, .bottom = 3.6, .left = 7.2};
  std::uint32_t anchor_row = 0;
  bool operator==(const SheetTextBox&) const = default;
};

struct SheetShape {
  Shape shape;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::uint32_t anchor_row = 0;
  bool operator==(const SheetShape&) const = default;
};

struct PageMargins {
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
  bool operator==(const PageMargins&) const = default;
};

enum class SheetPrinter : std::uint8_t { None, Windows, Mac };

// One worksheet laid out for printing.
struct SheetPage {
  Table table;
  std::optional<HeaderFooter> header;
  std::optional<HeaderFooter> footer;
  std::string name;
  std::vector<SheetChart> charts;
  std::vector<SheetPicture> pictures;
  std::vector<SheetTextBox> text_boxes;
  std::vector<SheetShape> shapes;
  double width = 0.0;
  double height = 0.0;
  PageMargins margins;
  // How the footer stands: absent or 0 plain, 1 on the row grid (`row_unit` pt per row)
  // at the footer's distance.
  std::optional<std::uint8_t> footer_kind;
  std::optional<double> row_unit;
  // The pagination gave this page only the rows that fit one printed page: it prints as
  // exactly one page.
  bool one_printed_page = false;
  // The Excel whose printer the page is laid out for. Windows: 600 dots to the inch, the N
  // dots of the paper's width (and height) spread over the whole page edge to edge, every
  // position N / (N - 1) as far from the paper's top left corner as the dots say. Mac: 300
  // dots to the inch, as they fall.
  SheetPrinter printer = SheetPrinter::None;
  bool operator==(const SheetPage&) const = default;
};

namespace page {

// A section that starts on a new page.
struct Flow {
  FlowPage section;
  bool operator==(const Flow&) const = default;
};
// A section that continues on the current page.
struct FlowContinuous {
  FlowPage section;
  bool operator==(const FlowContinuous&) const = default;
};

}  // namespace page

// Alternatives in discriminant order.
using PageKind = std::variant<page::Flow, page::FlowContinuous, FixedPage, SheetPage>;

struct Page {
  PageKind kind;
  bool operator==(const Page&) const = default;
};

}  // namespace kestrevane::model
