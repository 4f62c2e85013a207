/*
 * Finds the charts of an XLSX workbook and groups them by sheet name, each with the anchor that
 * places it. The first pass walks the sheet drawings, turns the relationship id of a chart frame
 * into a part path and loads that part through a cache. If the package holds more chart parts than
 * frames were placed, a second pass notes which parts the drawings name, and the rest go under the
 * first sheet without a position. The theme must be complete before the first chart is loaded,
 * since palette, fonts and line styles come from it.
 */
#include <map>
#include <set>

#include "base/number_parse.h"

#include "kestrevane/parser/chart/chart_part.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

// Theme data shared by the charts of one workbook. `shapes_map` serves the shapes drawn over a
// chart, while the chart part itself is read with an empty colour map.
struct ChartTheme {
  DrawingTheme theme;
  std::vector<model::Rgb> palette;
  std::vector<chart::ThemeLineStyle> line_styles;
  ColorMap shapes_map = default_color_map();
};

// Adds to `dropped_series` even when it returns nothing, so series counted in a part that gave no
// chart are kept in the total.
std::optional<model::Chart> load_sheet_chart(const qv::zip::Archive& archive, const std::string& path,
                                             const ChartTheme& theme, std::size_t& dropped_series) {
  const std::string text = read_part_text_or_empty(archive, path);
  const ColorMap none;
  std::size_t dropped = 0;
  auto chart = chart::load_chart_part(archive, path, text, theme.theme.colors, none, &dropped);
  dropped_series += dropped;
  if (!chart) return std::nullopt;
  chart->palette = theme.palette;
  chart->source_profile = 0;
  // Runs before the user shapes are attached; those get the theme fonts through their own parser.
  resolve_theme_fonts(theme.theme.fonts, *chart);
  chart->user_shapes = chart::parse_chart_user_shapes(archive, path, text, theme.theme.colors, theme.shapes_map,
                                                      theme.theme.fonts, theme.line_styles);
  return chart;
}

}  // namespace

// Walks the drawing as a flat stream of events and gives at most one entry per anchor. `rel_id`
// holds the chart's id until the anchor ends, and a later readable id in the same anchor replaces
// an earlier one. An event that fails to read ends the loop just as the end of the text does, so
// entries already finished are kept.
std::vector<ChartFrameAnchor> read_chart_frame_anchors(std::string_view drawing_xml) {
  std::vector<ChartFrameAnchor> out;
  AnchorReader anchors;
  bool in_frame = false;
  bool chart_data = false;
  std::optional<std::string> rel_id;
  xml::Reader reader(drawing_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const auto step = anchors.on_event(*e, in_frame);
    const std::string_view name = e->local_name();
    if (step == AnchorReader::Step::AnchorStart) {
      in_frame = chart_data = false;
      rel_id.reset();
      continue;
    }
    if (step == AnchorReader::Step::AnchorEnd) {
      if (rel_id) out.push_back({anchors.anchor(), std::move(*rel_id)});
      in_frame = chart_data = false;
      rel_id.reset();
      continue;
    }
    if (e->is(EventKind::Start)) {
      if (name == "graphicFrame" && anchors.in_anchor()) in_frame = true;
      if (name == "graphicData" && in_frame) {
        for (const xml::Attribute& a : e->attributes()) {
          if (a.local_name() != "uri") continue;
          const auto v = a.value();
          // A substring match: a uri with "chart" anywhere in it lets the `chart` element below
          // count.
          if (v && v->view().find("chart") != std::string_view::npos) chart_data = true;
        }
      }
    } else if (e->is(EventKind::End)) {
      if (name == "graphicFrame") in_frame = false;
      if (name == "graphicData") chart_data = false;
    } else if (e->is(EventKind::Empty)) {
      if (name == "chart" && chart_data) {
        for (const xml::Attribute& a : e->attributes()) {
          if (a.local_name() != "id") continue;
          if (const auto v = a.value()) rel_id = v->str();
        }
      } else if (name == "pos" && anchors.in_anchor() && !in_frame) {
        // A `pos` outside a frame places the anchor itself and is stored as the offsets of its
        // `from` corner. A coordinate that is missing or not a number counts as 0.
        const auto x = qv::base::parse_i64(drawingml::attr_value(*e, "x").value_or(""));
        const auto y = qv::base::parse_i64(drawingml::attr_value(*e, "y").value_or(""));
        anchors.anchor().from.col_off = x.value_or(0);
        anchors.anchor().from.row_off = y.value_or(0);
      }
    }
  }
  return out;
}

DrawingMap<SheetChartRecord> collect_sheet_charts(std::span<const std::uint8_t> bytes, std::size_t* dropped_series) {
  DrawingMap<SheetChartRecord> out;
  std::size_t unreported = 0;
  // The caller may pass null, and the count then goes to a local. It is set to 0 before the
  // workbook is opened, so a failed opening leaves 0 and not an old value.
  std::size_t& dropped = dropped_series ? *dropped_series : unreported;
  dropped = 0;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  ChartTheme theme;
  theme.theme = load_drawing_theme(road->archive, road->workbook_rels);
  theme.palette = drawingml::theme_accent_colors(theme.theme.colors);
  for (const auto& line : theme.theme.line_styles) theme.line_styles.push_back({line.join, line.cap});

  std::size_t placed = 0;
  std::set<std::string> reached;
  std::map<std::string, std::optional<model::Chart>> loaded;
  for_each_sheet_drawing(*road, [&](const DrawingPart& part) {
    const auto frames = read_chart_frame_anchors(part.text);
    if (frames.empty()) return;
    const auto [rels, folder] = drawing_relationships(road->archive, part.path);
    for (const ChartFrameAnchor& frame : frames) {
      const auto target = rels.find(frame.rel_id);
      if (target == rels.end()) continue;
      const std::string path = resolve_relationship_target(folder, target->second);
      // Noted before loading, so a part that fails to load here is not tried again among the
      // unnamed parts at the end.
      reached.insert(path);
      // Frames naming one chart part read it once.
      auto cached = loaded.find(path);
      // A failed load is cached as an empty optional, so later frames neither read the part again
      // nor count its dropped series twice.
      if (cached == loaded.end()) cached = loaded.emplace(path, load_sheet_chart(road->archive, path, theme, dropped)).first;
      if (!cached->second) continue;
      // The chart is copied, because the cache entry must stay whole for other frames that name
      // the same part.
      out[part.sheet].push_back({*cached->second, frame.anchor});
      ++placed;
    }
  });

  std::vector<std::string> parts;
  for (std::size_t i = 0; i < road->archive.size(); ++i) {
    if (auto name = xlsx_chart_part_at(road->archive, i)) parts.push_back(std::move(*name));
  }
  // `placed` counts frames. With 3 chart parts and 3 placed frames the work ends here; with 2
  // placed frames it goes on.
  if (parts.size() <= placed) return out;
  // Some chart parts were not placed: those that no drawing names go under the first sheet.
  const RelationshipMap workbook = parse_relationship_map(road->workbook_rels);
  // This pass only fills `reached`; it loads and places no chart.
  for (const workbook::SheetEntry& sheet : road->sheets) {
    const auto target = workbook.find(sheet.rel_id);
    if (target == workbook.end()) continue;
    const std::string folder = xl_part_folder(target->second);
    const std::string rels = read_part_text_or_empty(road->archive, xl_part_rels_path(target->second));
    for (const std::string& drawing : find_relationship_target_by_type(rels, "drawing")) {
      const std::string path = resolve_relationship_target(folder, drawing);
      const std::string text = read_part_text_or_empty(road->archive, path);
      if (text.empty()) continue;
      const auto frames = read_chart_frame_anchors(text);
      if (frames.empty()) continue;
      const auto [drawing_rels, drawing_folder] = drawing_relationships(road->archive, path);
      for (const ChartFrameAnchor& frame : frames) {
        const auto found = drawing_rels.find(frame.rel_id);
        if (found != drawing_rels.end()) reached.insert(resolve_relationship_target(drawing_folder, found->second));
      }
    }
  }
  // The map is keyed by sheet name, so a workbook that lists no sheets still needs a name to file
  // its charts under.
  const std::string first_sheet = road->sheets.empty() ? std::string("Sheet1") : road->sheets.front().name;
  for (const std::string& path : parts) {
    if (reached.contains(path)) continue;
    auto chart = load_sheet_chart(road->archive, path, theme, dropped);
    if (!chart) continue;
    // No frame gives a position here, and the anchor kind tells the caller so.
    DrawingAnchor none;
    none.kind = AnchorKind::None;
    out[first_sheet].push_back({std::move(*chart), none});
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
