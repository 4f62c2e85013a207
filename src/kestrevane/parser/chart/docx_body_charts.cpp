/*
 * Gathers the charts of a DOCX body in two passes. The relationships part gives a table from
 * relationship id to part path, and one forward scan of the document then lists the chart
 * references in document order, with the index of the body child around them, their size and
 * whether they float. References found in the table are loaded, given the theme's palette and
 * fonts, and filed under that index. A part that does not read or gives no chart is skipped, and
 * the rest still load.
 */
#include "kestrevane/parser/chart/docx_body_charts.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::chart {

namespace {

using drawingml::attr_value;

struct ChartReference {
  std::uint64_t child = 0;
  std::string id;
  std::optional<std::array<double, 2>> extent;  // pt
  bool floating = false;
};

// The whole text must be one positive integer, so "0", "-5" and "12.5" give none; "914400" gives
// 914400 / 12700 = 72 points.
std::optional<double> emu_points(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::int64_t emu = 0;
  const char* end = value->data() + value->size();
  const auto [at, error] = std::from_chars(value->data(), end, emu);
  if (error != std::errc{} || at != end || emu <= 0) return std::nullopt;
  return static_cast<double>(emu) / 12700.0;
}

// A reader error ends the scan like the end of the text does, and the references found so far are
// kept.
std::vector<ChartReference> chart_references(std::string_view document) {
  std::vector<ChartReference> references;
  xml::Reader reader(document);
  bool inside_body = false, pending = false;
  std::uint64_t depth = 0, child = 0;
  // The extent of the drawing being read: its wp:extent comes before its graphic.
  std::optional<std::array<double, 2>> extent;
  bool floating = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const auto name = event->local_name();
    if (event->is(xml::EventKind::Start)) {
      if (name == "body") {
        inside_body = true;
        // Depth counts the open elements below the body, not the body itself, so 0 means the next
        // element is a direct child.
        depth = 0;
        child = 0;
      } else if (inside_body) {
        ++depth;
        if (name == "anchor" || name == "inline") floating = name == "anchor";
        if (name == "graphicData") {
          const auto uri = attr_value(*event, "uri");
          if (uri && uri->find("chart") != std::string::npos) pending = true;
        }
      }
    } else if (event->is(xml::EventKind::Empty)) {
      if (!inside_body) continue;
      if (name == "extent") {
        const auto cx = emu_points(attr_value(*event, "cx"));
        const auto cy = emu_points(attr_value(*event, "cy"));
        // Cleared first, so a size with one unusable side leaves no extent rather than that of an
        // earlier drawing.
        extent.reset();
        if (cx && cy) extent = std::array<double, 2>{*cx, *cy};
      }
      if (name == "chart" && pending) {
        if (auto id = attr_value(*event, "id")) references.push_back({child, std::move(*id), extent, floating});
      }
      // An empty element has no end event, so a childless body child is counted here. With an
      // empty paragraph followed by one holding a chart, the first raises the index to 1 and the
      // chart is filed under 1.
      if (depth == 0) ++child;
    } else if (event->is(xml::EventKind::End)) {
      if (name == "graphicData") pending = false;
      if (name == "body") {
        inside_body = false;
      } else if (inside_body && depth > 0) {
        // Tested before the decrement: depth 1 means a direct child of the body is closing.
        // Counting at the close keeps the index steady for all charts inside that child.
        if (depth == 1) ++child;
        --depth;
      }
    }
  }
  return references;
}

}  // namespace

std::map<std::uint64_t, std::vector<model::Chart>> collect_docx_body_charts(const qv::zip::Archive& archive,
                                                                           const DocxChartTheme& theme,
                                                                           std::size_t* dropped_series) {
  if (dropped_series) *dropped_series = 0;
  std::map<std::uint64_t, std::vector<model::Chart>> charts;
  const auto rels = read_part_text(archive, "word/_rels/document.xml.rels");
  if (!rels) return charts;
  std::map<std::string, std::string> targets;
  for (const auto& relationship : parse_relationships(*rels)) {
    if (!relationship.rel_type || relationship.rel_type->find("chart") == std::string::npos) continue;
    const auto& target = relationship.target;
    // Gives a path from the package root: "/word/charts/chart1.xml" loses its slash, and
    // "charts/chart1.xml" becomes "word/charts/chart1.xml". A repeated id keeps its last target.
    targets[relationship.id] = !target.empty() && target.front() == '/' ? target.substr(1) : "word/" + target;
  }
  // Without a chart part the body, read again and scanned, could name none.
  if (targets.empty()) return charts;
  const auto document = read_part_text(archive, "word/document.xml");
  if (!document) return charts;
  const ColorMap no_mapping;
  for (const auto& reference : chart_references(*document)) {
    const auto target = targets.find(reference.id);
    if (target == targets.end()) continue;
    const auto& path = target->second;
    const auto text = read_part_text(archive, path);
    if (!text) continue;
    std::size_t dropped = 0;
    auto chart = load_chart_part(archive, path, *text, theme.colors, no_mapping, &dropped);
    // Added before the chart is tested, so series dropped from a part that yields no chart still
    // count.
    if (dropped_series) *dropped_series += dropped;
    if (!chart) continue;
    chart->palette = theme.accents;
    chart->source_profile = 3;
    chart->extent = reference.extent;
    chart->floating = reference.floating;
    resolve_theme_fonts(theme.fonts, *chart);
    chart->user_shapes =
        parse_chart_user_shapes(archive, path, *text, theme.colors, no_mapping, theme.fonts, theme.line_styles);
    // The key is made only once a chart has loaded, so no list in the map is empty.
    charts[reference.child].push_back(std::move(*chart));
  }
  return charts;
}

}  // namespace kestrevane::parser::chart
