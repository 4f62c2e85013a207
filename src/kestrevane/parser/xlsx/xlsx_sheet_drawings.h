// The drawings of a workbook's sheets (charts, pictures, straight lines and text boxes),
// read along the package's relationships and placed on the sheet pages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "kestrevane/parser/xlsx/xlsx_anchor.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/event.h"
#include "zip/archive.h"

namespace kestrevane::parser::xlsx {

// Empty when missing or unreadable.
std::string read_part_text_or_empty(const qv::zip::Archive& archive, std::string_view path);
std::vector<std::string> find_relationship_target_by_type(std::string_view rels_xml, std::string_view fragment);
std::string xl_part_folder(std::string_view target);
std::string xl_part_rels_path(std::string_view target);
std::vector<std::string> sheet_drawing_targets(std::string_view sheet_xml, std::string_view rels_xml);

struct DrawingTheme {
  ThemeFonts fonts;
  ThemeColorMap colors;
  std::vector<drawingml::ThemeLineStyle> line_styles;
};
DrawingTheme load_drawing_theme(const qv::zip::Archive& archive, std::string_view workbook_rels);
// bg1 -> lt1, tx1 -> dk1, bg2 -> lt2, tx2 -> dk2.
ColorMap default_color_map();

// The road from the workbook to each sheet's drawing parts, as the collectors walk it.
struct DrawingRoad {
  qv::zip::Archive archive;
  std::vector<workbook::SheetEntry> sheets;
  std::string workbook_rels;
  std::span<const std::uint8_t> bytes;  // the package the archive reads
};
std::optional<DrawingRoad> open_drawing_road(std::span<const std::uint8_t> bytes);
struct DrawingPart {
  const std::string& sheet;
  std::string path;
  std::string text;  // never empty
};
void for_each_sheet_drawing(const DrawingRoad& road, const std::function<void(const DrawingPart&)>& visit);
struct WorksheetPart {
  const std::string& sheet;
  std::string path;
  const std::string& text;
};
// While one lives on this thread, each worksheet part the collectors read from `bytes` is
// inflated once for all of them, up to a bound: each collector reads every sheet whole
// to look for its marker.
class WorksheetTextScope {
 public:
  explicit WorksheetTextScope(std::span<const std::uint8_t> bytes);
  WorksheetTextScope(const WorksheetTextScope&) = delete;
  WorksheetTextScope& operator=(const WorksheetTextScope&) = delete;
  ~WorksheetTextScope();

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  Kept* outer_ = nullptr;
};
// Each worksheet part that the workbook names and whose text holds `marker`, in workbook
// order; a missing or unreadable part is passed over.
void for_each_worksheet_part(const DrawingRoad& road, std::string_view marker,
                             const std::function<void(const WorksheetPart&)>& visit);
void for_each_worksheet_text(const DrawingRoad& road, std::string_view marker,
                             const std::function<void(const std::string& sheet, const std::string& text)>& visit);
// The drawing's relationships and the folder its targets resolve against.
std::pair<RelationshipMap, std::string> drawing_relationships(const qv::zip::Archive& archive,
                                                              std::string_view drawing_path);

// The anchor rules every collector shares. `object_entered` tells whether the collector
// is inside its object element, where an `ext` is the object's own size.
class AnchorReader {
 public:
  enum class Step : std::uint8_t { Other, AnchorStart, AnchorEnd };
  Step on_event(const xml::Event& event, bool object_entered);
  bool in_anchor() const { return in_anchor_; }
  // The anchor as read so far; `kind` TwoCell once a `to` was met.
  DrawingAnchor& anchor() { return anchor_; }

 private:
  enum class Marker : std::uint8_t { None, From, To };
  enum class Field : std::uint8_t { None, Col, Row, ColOff, RowOff };
  DrawingAnchor anchor_;
  bool in_anchor_ = false;
  Marker marker_ = Marker::None;
  Field field_ = Field::None;
};

struct ChartFrameAnchor {
  DrawingAnchor anchor;
  std::string rel_id;
};
std::vector<ChartFrameAnchor> read_chart_frame_anchors(std::string_view drawing_xml);

// A chart without a frame has `anchor.kind` None.
struct SheetChartRecord {
  model::Chart chart;
  DrawingAnchor anchor;
};

struct SheetTextBoxRecord {
  model::SheetTextBox box;  // paragraphs, outline, fill and centring; placed later
  DrawingAnchor anchor;
};

template <class T>
using DrawingMap = std::map<std::string, std::vector<T>>;

// `dropped_series`, when given, receives how many series gave way to the charts' bound.
DrawingMap<SheetChartRecord> collect_sheet_charts(std::span<const std::uint8_t> bytes,
                                                  std::size_t* dropped_series = nullptr);
// Records carry the picture's bytes and format.
DrawingMap<DrawingAnchor> collect_sheet_pictures(std::span<const std::uint8_t> bytes,
                                                 std::vector<ConversionWarning>& warnings);
DrawingMap<SheetTextBoxRecord> collect_sheet_text_boxes(std::span<const std::uint8_t> bytes);
// Records carry the stroke and flips.
DrawingMap<DrawingAnchor> collect_sheet_shapes(std::span<const std::uint8_t> bytes);

bool is_line_preset(std::string_view prst);
std::optional<model::LineStyle> text_box_outline(std::optional<model::Rgb> color, double width,
                                                 std::uint8_t join, std::uint8_t cap,
                                                 std::optional<std::uint64_t> line_ref,
                                                 const std::vector<drawingml::ThemeLineStyle>& theme_lines);


struct SheetDrawings {
  DrawingMap<SheetChartRecord> charts;
  DrawingMap<DrawingAnchor> pictures;
  DrawingMap<SheetTextBoxRecord> text_boxes;
  DrawingMap<DrawingAnchor> shapes;
  bool has(const std::string& sheet) const {
    return charts.contains(sheet) || pictures.contains(sheet) || text_boxes.contains(sheet) ||
           shapes.contains(sheet);
  }
};

// The four collectors in their order.
SheetDrawings collect_workbook_drawings(std::span<const std::uint8_t> bytes, std::vector<ConversionWarning>& warnings);

// The last 1-based column and row that the sheet's drawings cover; (0, 0) without any.
std::pair<std::uint32_t, std::uint32_t> sheet_drawings_reach(const SheetDrawings& drawings, const std::string& sheet_name,
                                                             const workbook::Worksheet& sheet,
                                                             const SheetLayout& layout);

// Takes the sheet's drawings out of the maps and puts them, placed and in order of their
// first row, on the page.
void place_sheet_drawings(SheetDrawings& drawings, const std::string& sheet_name, const workbook::Worksheet& sheet,
                          const SheetLayout& layout, model::SheetPage& page);

// One Fallback warning, "chart (TITLE)" to "data table", for each chart of a kind other
// than bar, column, line and pie that can only be shown as a data table.
void add_data_table_chart_warnings(const std::vector<model::SheetChart>& charts,
                                   std::vector<ConversionWarning>& warnings);

// A sheet with no cells to print whose drawings still ask for pages: none without drawings;
// pictures wider than the printable width spread over up to 12 band pages.
std::vector<model::SheetPage> drawings_only_pages(SheetDrawings& drawings, const Workbook& book,
                                                  std::size_t sheet_index);

// A chart sheet's page: landscape unless its part says "portrait", margins in points.
struct ChartsheetGeometry {
  double top = 54.0;
  double bottom = 54.0;
  double left = 50.4;
  double right = 50.4;
  double page_width = 792.0;
  double page_height = 612.0;
};

// By sheet name, for every chart sheet the workbook lists.
std::map<std::string, ChartsheetGeometry> scan_chartsheet_geometry(std::span<const std::uint8_t> bytes);

// Every chart of the sheet on one frame inside the margins, inset by 4 pt.
model::SheetPage build_chartsheet_page(const std::string& name, const ChartsheetGeometry& geometry,
                                       SheetDrawings& drawings);

}  // namespace kestrevane::parser::xlsx
