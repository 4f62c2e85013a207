/*
 * Finds a workbook's drawings by following package relationships from workbook to sheet to drawing
 * part, and puts them on sheet pages. An opened DrawingRoad carries the archive, sheet list and
 * workbook relationships; the walkers hand each part found to a collector's callback, and
 * AnchorReader turns its XML events into anchors. Worksheet text can be shared between walks
 * through a per-thread scope. The collected drawings sit in maps keyed by sheet name, and placing
 * a sheet's drawings moves them out, so anything that measures them, such as the reach, has to run
 * first.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/chart/chart_space.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/xlsx/xlsx_cell_text.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"
#include "kestrevane/parser/xlsx/xlsx_page_setup.h"
#include "kestrevane/fonts/text_width.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

// Matches on the local name, whatever the prefix, and passes over a value that cannot be
// normalized. With a repeated attribute the first readable value wins, or the final one when
// `last` is set.
std::optional<std::string> normalized_attr(const xml::Event& e, std::string_view local, bool last = false) {
  std::optional<std::string> found;
  for (const xml::Attribute& a : e.attributes()) {
    if (a.local_name() != local) continue;
    const auto v = a.normalized_value();
    if (!v) continue;
    found = v->str();
    if (!last) break;
  }
  return found;
}

bool is_anchor(std::string_view name) {
  return name == "twoCellAnchor" || name == "oneCellAnchor" || name == "absoluteAnchor";
}

}  // namespace

// Callers cannot tell a missing part from an empty one, and the walkers below treat both as
// nothing to read.
std::string read_part_text_or_empty(const qv::zip::Archive& archive, std::string_view path) {
  return read_part_text(archive, path).value_or(std::string());
}

// `fragment` may stand anywhere in the relationship type, which lets a short word match a full
// type URI. A read error ends the scan but keeps the targets found before it. Targets come back as
// written, unresolved.
std::vector<std::string> find_relationship_target_by_type(std::string_view rels_xml, std::string_view fragment) {
  std::vector<std::string> out;
  xml::Reader reader(rels_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    if (!e->opens() || e->local_name() != "Relationship") continue;
    const auto type = normalized_attr(*e, "Type");
    if (!type || type->find(fragment) == std::string::npos) continue;
    if (auto target = normalized_attr(*e, "Target", true)) out.push_back(std::move(*target));
  }
  return out;
}

// A target that resolves to "xl/worksheets/sheet1.xml" gives "xl/worksheets"; one that resolves to
// a bare file name gives "xl".
std::string xl_part_folder(std::string_view target) {
  const std::string resolved = resolve_relationship_target("xl", target);
  const std::size_t slash = resolved.rfind('/');
  return slash == std::string::npos ? std::string("xl") : resolved.substr(0, slash);
}

// Relationships of a part sit in a `_rels` folder beside it: "xl/worksheets/sheet1.xml" leads to
// "xl/worksheets/_rels/sheet1.xml.rels".
std::string xl_part_rels_path(std::string_view target) {
  const std::string resolved = resolve_relationship_target("xl", target);
  const std::size_t slash = resolved.rfind('/');
  const std::string file = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  return xl_part_folder(target) + "/_rels/" + file + ".rels";
}

// Joins the sheet's `drawing` elements to its relationships by id. An element without an id, or
// with one the relationships lack, is skipped. The targets are still relative to the sheet's
// folder, so the caller has to resolve them.
std::vector<std::string> sheet_drawing_targets(std::string_view sheet_xml, std::string_view rels_xml) {
  const RelationshipMap rels = parse_relationship_map(rels_xml);
  std::vector<std::string> out;
  xml::Reader reader(sheet_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    if (!e->opens() || e->local_name() != "drawing") continue;
    const auto id = drawingml::attr_value(*e, "id");
    if (!id) continue;
    if (const auto found = rels.find(*id); found != rels.end()) out.push_back(found->second);
  }
  return out;
}

// Uses the first theme relationship and falls back to the usual part name when the workbook lists
// none. A theme without text leaves the three members at their defaults.
DrawingTheme load_drawing_theme(const qv::zip::Archive& archive, std::string_view workbook_rels) {
  const auto targets = find_relationship_target_by_type(workbook_rels, "theme");
  const std::string path = targets.empty() ? std::string("xl/theme/theme1.xml")
                                           : resolve_relationship_target("xl", targets.front());
  const std::string text = read_part_text_or_empty(archive, path);
  DrawingTheme theme;
  if (text.empty()) return theme;
  theme.line_styles = drawingml::read_line_properties(text);
  theme.colors = parse_theme_color_scheme(text);
  theme.fonts = drawingml::read_theme_fonts(text);
  return theme;
}

ColorMap default_color_map() {
  return {{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
}

// Fails only when the archive does not open; a missing workbook part still gives a road, built
// from empty text. The road keeps the span and does not copy the bytes, so the caller's buffer
// must outlive it.
std::optional<DrawingRoad> open_drawing_road(std::span<const std::uint8_t> bytes) {
  auto archive = qv::zip::Archive::open(bytes);
  if (!archive) return std::nullopt;
  DrawingRoad road{std::move(archive).value(), {}, {}, bytes};
  road.sheets = workbook::read_workbook_sheet_entries(read_part_text_or_empty(road.archive, "xl/workbook.xml"));
  road.workbook_rels = read_part_text_or_empty(road.archive, "xl/_rels/workbook.xml.rels");
  return road;
}

// `bytes` tells which package the texts belong to and `held` is the sum of their sizes. References
// to the texts are handed out while more are added, which is sound because a std::map does not
// move its elements on insertion.
struct WorksheetTextScope::Kept {
  std::span<const std::uint8_t> bytes;
  std::map<std::string, std::string, std::less<>> texts;
  std::size_t held = 0;
};

namespace {

// The innermost live scope on this thread, or null when there is none. The scope object owns what
// it points to.
thread_local WorksheetTextScope::Kept* t_worksheet_texts = nullptr;
// Past this much text a part is read again by each collector, as without a scope.
constexpr std::size_t kMaxKeptWorksheetBytes = std::size_t{64} << 20;

// Returns a reference either into the scope's store or to the caller's `read`, so `read` has to
// live as long as the result is used.
const std::string& worksheet_text(const DrawingRoad& road, const std::string& path, std::string& read) {
  WorksheetTextScope::Kept* kept = t_worksheet_texts;
  // Packages are compared by address and length, not by content, so the buffer must stay unchanged
  // while a scope is open on it.
  const bool shared = kept && kept->bytes.data() == road.bytes.data() && kept->bytes.size() == road.bytes.size();
  if (shared) {
    if (const auto found = kept->texts.find(path); found != kept->texts.end()) return found->second;
  }
  read = read_part_text_or_empty(road.archive, path);
  // `held` never passes the bound, so the subtraction cannot wrap. With 60 MiB held, a 5 MiB part
  // exceeds the 4 MiB left and goes back in `read`, while a later 3 MiB part can still be kept.
  // Testing `shared` first also guards against a null `kept`.
  if (!shared || read.size() > kMaxKeptWorksheetBytes - kept->held) return read;
  kept->held += read.size();
  // The text has been moved out of `read`, so the result must refer to the stored copy. An empty
  // text is stored too, which spares another attempt at a missing part.
  return kept->texts.emplace(path, std::move(read)).first->second;
}

}  // namespace

// Scopes nest: the new one hides the outer one, whose texts are not consulted until this one ends.
WorksheetTextScope::WorksheetTextScope(std::span<const std::uint8_t> bytes)
    : kept_(std::make_unique<Kept>()), outer_(t_worksheet_texts) {
  kept_->bytes = bytes;
  t_worksheet_texts = kept_.get();
}

// Restores the outer scope before `kept_` is freed, so the thread's pointer does not dangle. This
// relies on scopes ending on their own thread, in the reverse of the order they began.
WorksheetTextScope::~WorksheetTextScope() { t_worksheet_texts = outer_; }

// Visits drawings in workbook sheet order, and a sheet with several drawing parts gets several
// visits. The part passed to `visit` lives only for that call, and its sheet name refers into
// `road`.
void for_each_sheet_drawing(const DrawingRoad& road, const std::function<void(const DrawingPart&)>& visit) {
  const RelationshipMap workbook = parse_relationship_map(road.workbook_rels);
  for (const workbook::SheetEntry& sheet : road.sheets) {
    const auto target = workbook.find(sheet.rel_id);
    if (target == workbook.end()) continue;
    const std::string folder = xl_part_folder(target->second);
    const std::string rels = read_part_text_or_empty(road.archive, xl_part_rels_path(target->second));
    // Without relationships no drawing id can be resolved, so the worksheet, often a far larger
    // part, is not read at all.
    if (rels.empty()) continue;
    std::string read;
    const std::string& text = worksheet_text(road, resolve_relationship_target("xl", target->second), read);
    for (const std::string& drawing : sheet_drawing_targets(text, rels)) {
      // The target is relative to the sheet's folder, not to "xl": "../drawings/drawing1.xml" from
      // "xl/worksheets" means "xl/drawings/drawing1.xml".
      DrawingPart part{sheet.name, resolve_relationship_target(folder, drawing), {}};
      part.text = read_part_text_or_empty(road.archive, part.path);
      if (part.text.empty()) continue;
      visit(part);
    }
  }
}

// The text given to `visit` may live in the local `read`, so a visitor that needs it after the
// call has to copy it.
void for_each_worksheet_part(const DrawingRoad& road, std::string_view marker,
                             const std::function<void(const WorksheetPart&)>& visit) {
  const RelationshipMap workbook = parse_relationship_map(road.workbook_rels);
  for (const workbook::SheetEntry& sheet : road.sheets) {
    const auto target = workbook.find(sheet.rel_id);
    if (target == workbook.end()) continue;
    std::string path = resolve_relationship_target("xl", target->second);
    std::string read;
    const std::string& text = worksheet_text(road, path, read);
    // This is a plain substring search that spares parsing most sheets. The marker may also turn
    // up in cell text or an attribute, so a match does not prove that the element is there.
    if (text.find(marker) == std::string::npos) continue;
    visit(WorksheetPart{sheet.name, std::move(path), text});
  }
}

void for_each_worksheet_text(const DrawingRoad& road, std::string_view marker,
                             const std::function<void(const std::string& sheet, const std::string& text)>& visit) {
  for_each_worksheet_part(road, marker, [&](const WorksheetPart& part) { visit(part.sheet, part.text); });
}

// Returns the folder along with the map because the targets in the map are left unresolved.
std::pair<RelationshipMap, std::string> drawing_relationships(const qv::zip::Archive& archive,
                                                              std::string_view drawing_path) {
  const std::size_t slash = drawing_path.rfind('/');
  const std::string folder = slash == std::string_view::npos ? std::string("xl/drawings")
                                                             : std::string(drawing_path.substr(0, slash));
  const std::string file(slash == std::string_view::npos ? drawing_path : drawing_path.substr(slash + 1));
  return {parse_relationship_map(read_part_text_or_empty(archive, folder + "/_rels/" + file + ".rels")), folder};
}

// A small state machine that needs every event of the drawing in document order. Start tags choose
// the marker (`from` or `to`) and then the field inside it, text fills that field, and end tags
// clear them. The returned step tells the collector when an anchor opens, and when it closes and
// `anchor()` is complete.
AnchorReader::Step AnchorReader::on_event(const xml::Event& e, bool object_entered) {
  const std::string_view name = e.local_name();
  if (e.is(EventKind::Start)) {
    if (is_anchor(name)) {
      // Starts from a fresh anchor so that no cell, extent or kind carries over from the one
      // before.
      anchor_ = DrawingAnchor{};
      in_anchor_ = true;
      return Step::AnchorStart;
    }
    if (name == "from" && in_anchor_) {
      marker_ = Marker::From;
    } else if (name == "to" && in_anchor_) {
      // The presence of a `to` makes the anchor two-cell, whatever its element is called. From
      // here on an `ext` is ignored, since the two cells already fix the size.
      anchor_.to = AnchorCell{};
      anchor_.kind = AnchorKind::TwoCell;
      marker_ = Marker::To;
    } else if (marker_ != Marker::None) {
      if (name == "col") field_ = Field::Col;
      if (name == "row") field_ = Field::Row;
      if (name == "colOff") field_ = Field::ColOff;
      if (name == "rowOff") field_ = Field::RowOff;
    }
    return Step::Other;
  }
  if (e.is(EventKind::End)) {
    if (name == "from" || name == "to") marker_ = Marker::None;
    // Clearing the field keeps the white space between elements from being taken for a value.
    if (name == "col" || name == "row" || name == "colOff" || name == "rowOff") field_ = Field::None;
    if (is_anchor(name)) {
      marker_ = Marker::None;
      in_anchor_ = false;
      return Step::AnchorEnd;
    }
    return Step::Other;
  }
  if (e.is(EventKind::Text)) {
    if (marker_ == Marker::None || field_ == Field::None) return Step::Other;
    // A `to` value while the anchor has none (an anchor begun inside a `to`) is dropped.
    if (marker_ == Marker::To && anchor_.kind != AnchorKind::TwoCell) return Step::Other;
    const auto text = e.text();
    if (!text) return Step::Other;
    const auto value = qv::base::parse_i64(qv::base::trim_white_space(text->view()));
    if (!value) return Step::Other;
    // The check above guarantees that a marker is set, so anything other than From is To.
    AnchorCell& cell = marker_ == Marker::From ? anchor_.from : anchor_.to;
    // Marker cells keep the low 32 bits; the placement clamps them to the grid.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value));
    if (field_ == Field::Col) cell.column = low;
    if (field_ == Field::Row) cell.row = low;
    if (field_ == Field::ColOff) cell.col_off = *value;
    if (field_ == Field::RowOff) cell.row_off = *value;
    return Step::Other;
  }
  // Accepts the anchor's own size, which comes before the object. Once the collector has entered
  // the object, an `ext` belongs to that object and must not replace the anchor's extent. An `ext`
  // written as a start and end tag pair is handled by the branches above and sets nothing.
  if (e.is(EventKind::Empty) && name == "ext" && in_anchor_ && anchor_.kind != AnchorKind::TwoCell &&
      !object_entered) {
    AnchorExtent extent;
    xml::AttributeCursor cursor(e.content, true);
    while (const auto item = cursor.next()) {
      if (item->status != xml::AttributeStatus::ok) continue;
      const std::string_view local = item->attribute.local_name();
      if (local != "cx" && local != "cy") continue;
      // A `cx` or `cy` that does not parse as a whole number counts as 0, and a repeated one
      // overwrites the earlier value.
      const auto v = item->attribute.normalized_value();
      (local == "cx" ? extent.cx : extent.cy) = v ? qv::base::parse_i64(v->view()).value_or(0) : 0;
    }
    anchor_.extent = extent;
  }
  return Step::Other;
}

// The order of the calls fixes the order of the warnings: dropped series first, then charts with
// points cut, then whatever the picture collector adds.
SheetDrawings collect_workbook_drawings(std::span<const std::uint8_t> bytes, std::vector<ConversionWarning>& warnings) {
  SheetDrawings drawings;
  std::size_t dropped_series = 0;
  drawings.charts = collect_sheet_charts(bytes, &dropped_series);
  if (dropped_series > 0) {
    warnings.push_back(ConversionWarning::skipped("XLSX", "Chart series past 1048576 category points were left out (" +
                                                              std::to_string(dropped_series) + " series)"));
  }
  // The map is sorted by sheet name, so these warnings follow that order and not the workbook's.
  for (const auto& [sheet, records] : drawings.charts) {
    for (const SheetChartRecord& record : records) {
      if (record.chart.drawn_points_cut) warnings.push_back(chart::drawn_points_cut_warning("XLSX", record.chart));
    }
  }
  drawings.pictures = collect_sheet_pictures(bytes, warnings);
  drawings.text_boxes = collect_sheet_text_boxes(bytes);
  drawings.shapes = collect_sheet_shapes(bytes);
  return drawings;
}

// Has to run before place_sheet_drawings, which empties the sheet's entries. Column and row are
// maximised separately: drawings ending at (5, 3) and (2, 9) give (5, 9), a corner that neither of
// them touches.
std::pair<std::uint32_t, std::uint32_t> sheet_drawings_reach(const SheetDrawings& drawings, const std::string& sheet_name,
                                                             const workbook::Worksheet& sheet, const SheetLayout& layout) {
  std::pair<std::uint32_t, std::uint32_t> reach{0, 0};
  const auto cover = [&](const DrawingAnchor& anchor) {
    const auto [column, row] = anchor_last_cell(anchor, sheet, layout);
    reach = {std::max(reach.first, column), std::max(reach.second, row)};
  };
  // Serves the four maps alike; `anchor_of` bridges records that hold an anchor and maps whose
  // records are anchors themselves.
  const auto each = [&](const auto& map, const auto& anchor_of) {
    if (const auto found = map.find(sheet_name); found != map.end()) {
      for (const auto& record : found->second) cover(anchor_of(record));
    }
  };
  const auto itself = [](const DrawingAnchor& a) -> const DrawingAnchor& { return a; };
  each(drawings.charts, [](const SheetChartRecord& r) -> const DrawingAnchor& { return r.anchor; });
  each(drawings.pictures, itself);
  each(drawings.text_boxes, [](const SheetTextBoxRecord& r) -> const DrawingAnchor& { return r.anchor; });
  each(drawings.shapes, itself);
  return reach;
}

// A second call for the same sheet finds nothing, because the first one moved the records out and
// `has` no longer reports the sheet.
void place_sheet_drawings(SheetDrawings& drawings, const std::string& sheet_name, const workbook::Worksheet& sheet,
                          const SheetLayout& layout, model::SheetPage& page) {
  auto take = [&](auto& map) {
    using List = typename std::decay_t<decltype(map)>::mapped_type;
    List list;
    if (auto found = map.find(sheet_name); found != map.end()) {
      list = std::move(found->second);
      map.erase(found);
    }
    return list;
  };
  // The row is a field of the placed record, so each sort follows the placement. The sorts are
  // stable: drawings that start in the same row keep the order they were collected in.
  auto by_row = [](const auto& a, const auto& b) { return a.anchor_row < b.anchor_row; };
  for (SheetChartRecord& record : take(drawings.charts)) {
    page.charts.push_back(sheet_chart_record(std::move(record.chart), record.anchor, sheet, layout));
  }
  std::stable_sort(page.charts.begin(), page.charts.end(), by_row);
  for (DrawingAnchor& picture : take(drawings.pictures)) {
    page.pictures.push_back(xlsx_anchor_placement(std::move(picture), sheet, layout));
  }
  std::stable_sort(page.pictures.begin(), page.pictures.end(), by_row);
  for (SheetTextBoxRecord& record : take(drawings.text_boxes)) {
    page.text_boxes.push_back(sheet_text_box_record(std::move(record.box), record.anchor, sheet, layout));
  }
  std::stable_sort(page.text_boxes.begin(), page.text_boxes.end(), by_row);
  for (const DrawingAnchor& line : take(drawings.shapes)) {
    page.shapes.push_back(xlsx_line_from_anchor(line, sheet, layout));
  }
  std::stable_sort(page.shapes.begin(), page.shapes.end(), by_row);
}

void add_data_table_chart_warnings(const std::vector<model::SheetChart>& charts,
                                   std::vector<ConversionWarning>& warnings) {
  for (const model::SheetChart& sheet_chart : charts) {
    const model::Chart& chart = sheet_chart.chart;
    if (!model::chart_prints_as_data_table(chart)) continue;
    // An empty title is named "untitled", the same as a missing one.
    const std::string title = chart.title && !chart.title->empty() ? *chart.title : std::string("untitled");
    warnings.push_back(ConversionWarning::fallback("XLSX", "chart (" + title + ")", "data table"));
  }
}

// With no cell pages to take a layout from, it builds one out of the column records, places the
// drawings on a single page and then cuts that page into side-by-side bands if a picture runs past
// the printable width. The drawings are taken out of the maps even when no page results.
std::vector<model::SheetPage> drawings_only_pages(SheetDrawings& drawings, const Workbook& book,
                                                  std::size_t sheet_index) {
  const SheetModel& model = book.sheets[sheet_index];
  std::vector<model::SheetPage> pages;
  if (!drawings.has(model.name)) return pages;
  const std::optional<SheetDefaultFont>& font = book.default_font;
  const ColumnUnits w = sheet_column_units(model.sheet, font ? &*font : nullptr);
  const double default_width =
      default_column_width_points(model.default_column_width, model.base_column_width, model.has_sheet_format, w);
  SheetLayout layout;
  layout.default_column_width = default_width;
  layout.default_font = font;
  const auto& columns = model.sheet.columns;
  if (!columns.empty()) {
    std::uint32_t first = UINT32_MAX;
    std::uint32_t last = 0;
    for (const workbook::XlsxColumn& c : columns) {
      first = std::min(first, c.index);
      last = std::max(last, c.index);
    }
    // Column records name at most the grid's columns.
    last = std::min(last, kSheetMaxColumns);
    // If every record lies past the grid, `last` was just cut below `first`; lowering `first` too
    // keeps the unsigned width count below from wrapping.
    first = std::min(first, last);
    layout.first_column = first;
    layout.last_column = last;
    // Columns without a record inside the range keep the default: records for 3 and 5 give three
    // widths, the middle one default.
    layout.column_widths.assign(last - first + 1, default_width);
    for (const workbook::XlsxColumn& c : columns) {
      // A record that sets neither a width nor hidden leaves the default in place. Past this test
      // a column that is not hidden surely has a width, so the dereference below is sound.
      if (c.index < first || c.index > last || (!c.width && !c.hidden)) continue;
      const double width = c.hidden ? 0.0 : column_width_points(*c.width, w);
      // Negative and non-finite widths become 0, so that they cannot spoil the positions summed
      // from them.
      layout.column_widths[c.index - first] = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
    }
  }
  model::SheetPage page = empty_sheet_page(model);
  page.printer = font && font->mac_print ? model::SheetPrinter::Mac : model::SheetPrinter::Windows;
  place_sheet_drawings(drawings, model.name, model.sheet, layout, page);
  // `has` only tells that the sheet has an entry, and that entry may be an empty list.
  if (page.charts.empty() && page.pictures.empty() && page.text_boxes.empty() && page.shapes.empty()) return pages;
  const double printable = page.width - page.margins.left - page.margins.right;
  // Only pictures can ask for more bands; charts, text boxes and lines do not widen the run. A
  // picture without a width counts as 0 wide.
  double right_edge = 0.0;
  for (const model::SheetPicture& picture : page.pictures) right_edge = std::max(right_edge, picture.x + picture.image.width.value_or(0.0));
  // The negated comparisons also send NaN to the single page, and they keep a zero or negative
  // printable width out of the division below.
  if (!(printable > 0) || !(right_edge > printable)) {
    pages.push_back(std::move(page));
    return pages;
  }
  // A right edge at 1200 with 500 printable gives 2.4, so 3 bands. The cap is applied before the
  // cast, so a huge or infinite quotient still converts within range.
  const auto bands = static_cast<std::size_t>(std::min(12.0, std::ceil(right_edge / printable)));
  for (std::size_t i = 0; i < bands; ++i) {
    const double start = static_cast<double>(i) * printable;
    const double end = start + printable;
    model::SheetPage band = page;
    band.pictures.clear();
    for (const model::SheetPicture& picture : page.pictures) {
      // Touching a band's edge is not enough to be on it. With 500 printable, a picture at x 400
      // and 300 wide goes on band 0 at 400 and on band 1 at -100, and the clipping to the
      // printable width leaves each band its own part.
      if (!(picture.x + picture.image.width.value_or(0.0) > start && picture.x < end)) continue;
      model::SheetPicture copy = picture;
      copy.x -= start;
      copy.clipped = true;
      copy.visible_width = printable;
      band.pictures.push_back(std::move(copy));
    }
    band.charts = collect_band_charts(page.charts, i == 0, start, 0.0, printable);
    // The band began as a copy of the whole page, so text boxes and lines are removed after the
    // first band to keep them from repeating.
    if (i > 0) {
      band.text_boxes.clear();
      band.shapes.clear();
    }
    pages.push_back(std::move(band));
  }
  return pages;
}

// Chart sheets are recognised by relationship type: their resolved paths are gathered first, then
// each listed sheet's path is looked up among them. A chart sheet whose part cannot be read still
// gets an entry, with the default margins.
std::map<std::string, ChartsheetGeometry> scan_chartsheet_geometry(std::span<const std::uint8_t> bytes) {
  std::map<std::string, ChartsheetGeometry> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  std::vector<std::string> parts;
  for (const std::string& target : find_relationship_target_by_type(road->workbook_rels, "chartsheet")) {
    parts.push_back(resolve_relationship_target("xl", target));
  }
  const RelationshipMap workbook = parse_relationship_map(road->workbook_rels);
  for (const workbook::SheetEntry& sheet : road->sheets) {
    const auto target = workbook.find(sheet.rel_id);
    if (target == workbook.end()) continue;
    const std::string path = resolve_relationship_target("xl", target->second);
    if (std::find(parts.begin(), parts.end(), path) == parts.end()) continue;
    std::uint32_t paper = 0;
    bool landscape = true;
    ChartsheetGeometry g;
    const std::string text = read_part_text_or_empty(road->archive, path);
    xml::Reader reader(text, {.check_end_names = false});
    while (true) {
      auto e = reader.next();
      if (!e || e->is(EventKind::Eof)) break;
      if (!e->opens()) continue;
      if (e->local_name() == "pageSetup") {
        if (const auto size = drawingml::attr_value(*e, "paperSize")) paper = qv::base::parse_u32(*size).value_or(0);
        // Any value other than "portrait" means landscape, just as a missing attribute does.
        if (const auto orientation = drawingml::attr_value(*e, "orientation")) landscape = *orientation != "portrait";
      } else if (e->local_name() == "pageMargins") {
        // Margins are given in inches: 0.75 becomes 54 points. A missing, unparsable or
        // overflowing value leaves the slot's default, and testing the product catches an overflow
        // caused by the multiplication itself.
        const auto margin = [&](const char* name, double& slot) {
          const auto v = drawingml::attr_value(*e, name);
          const auto inches = v ? qv::base::parse_f64(*v) : std::nullopt;
          if (inches && std::isfinite(*inches * 72)) slot = *inches * 72;
        };
        margin("top", g.top);
        margin("left", g.left);
        margin("right", g.right);
        margin("bottom", g.bottom);
      }
    }
    auto [w, h] = paper_size_points(paper);
    // Done after the whole part is read, because the paper and the orientation are separate
    // attributes and either may be absent.
    if (landscape) std::swap(w, h);
    g.page_width = w;
    g.page_height = h;
    out.insert_or_assign(sheet.name, g);
  }
  return out;
}

// Takes only the charts out of `drawings`; other kinds stay in their maps. Several charts on one
// sheet all get the same frame and so lie over each other.
model::SheetPage build_chartsheet_page(const std::string& name, const ChartsheetGeometry& g, SheetDrawings& drawings) {
  model::SheetPage page;
  page.name = name;
  page.width = g.page_width;
  page.height = g.page_height;
  page.margins = model::PageMargins{.top = g.top, .bottom = g.bottom, .left = g.left, .right = g.right};
  std::vector<SheetChartRecord> charts;
  if (auto found = drawings.charts.find(name); found != drawings.charts.end()) {
    charts = std::move(found->second);
    drawings.charts.erase(found);
  }
  // Positions count from the margin, while the frame's edges are rounded down to whole points on
  // the page. A left margin of 50.4 puts the edge at 50 + 4 = 54, so x is 3.6.
  const double x = std::floor(g.left) + 4 - g.left;
  const double y = std::floor(g.top) + 4 - g.top;
  // With the default page, the right edge is floor(792 - 50.4) - 4 = 737 and the left is 54,
  // giving a width of 683; the height comes to 554 - 58 = 496. Margins that use up the page give
  // 0, not a negative size.
  const double width = std::max(0.0, (std::floor(g.page_width - g.right) - 4) - (std::floor(g.left) + 4));
  const double height = std::max(0.0, (std::floor(g.page_height - g.bottom) - 4) - (std::floor(g.top) + 4));
  for (SheetChartRecord& record : charts) {
    model::SheetChart chart;
    chart.chart = std::move(record.chart);
    chart.chart.source_profile = 1;
    chart.placement = model::SheetChartPlacement::Placed;
    chart.x = x;
    chart.y = y;
    chart.width = width;
    chart.height = height;
    chart.scale = 1.0;
    page.charts.push_back(std::move(chart));
  }
  // Its charts stand inside the page and there are no cells.
  page.one_printed_page = true;
  return page;
}

}  // namespace kestrevane::parser::xlsx
