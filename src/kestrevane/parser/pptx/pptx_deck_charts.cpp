/*
 * Turns a slide's chart frames into page elements in two passes. The first follows the slide's
 * relationships, loads the chart parts they name and stores each chart under its relationship id.
 * The second walks the frames in document order and builds elements from that map. A part that
 * cannot be read or gives no chart is passed over, and a frame without an element leaves no gap in
 * the result.
 */
#include "kestrevane/parser/pptx/pptx_deck_charts.h"
#include "kestrevane/parser/chart/chart_space.h"

#include "base/number_parse.h"
#include "kestrevane/parser/chart/chart_part.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_chart_element.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<chart::ThemeLineStyle> chart_line_styles(const Theme& theme) {
  std::vector<chart::ThemeLineStyle> out;
  for (const auto& style : theme.line_styles) out.push_back({style.join, style.cap});
  return out;
}

}  // namespace

std::vector<model::FixedElement> read_slide_charts(const qv::zip::Archive& archive, const std::string& slide_path,
                                                   std::string_view slide_xml, const Theme& theme,
                                                   const ColorMap& color_map, std::vector<ConversionWarning>& warnings) {
  std::vector<model::FixedElement> out;
  const std::vector<GraphicFrame> frames = scan_graphic_frames(slide_xml, "chart", "r:id");
  // Without a chart frame, neither the relationships nor any chart part is read.
  if (frames.empty()) return out;
  const auto rels_text = read_part_text(archive, relationships_part_path(slide_path));
  if (!rels_text) return out;
  SlideChartMap charts;
  const ThemeFonts fonts = theme.fonts();
  std::size_t dropped_series = 0;
  std::vector<ConversionWarning> cut;
  for (const auto& [id, target] : parse_relationship_map(*rels_text)) {
    // The lower-case copy serves only the name test; the path is resolved from the target as
    // written. A target such as ../charts/Chart1.xml passes, while one holding chartstyle or
    // chartcolor is skipped.
    const std::string lower = ascii_lower(target);
    if (lower.find("chart") == std::string::npos || lower.find("chartstyle") != std::string::npos ||
        lower.find("chartcolor") != std::string::npos)
      continue;
    const std::string path = resolve_part_target(slide_path, target);
    const auto text = read_part_text(archive, path);
    if (!text) continue;
    std::size_t dropped = 0;
    auto chart = chart::load_chart_part(archive, path, *text, theme.colors, color_map, &dropped);
    // Added before the null check, so series dropped from a part that gives no chart still reach
    // the warning.
    dropped_series += dropped;
    if (!chart) continue;
    apply_dark_style_area(*chart, theme.colors, color_map);
    if (chart->drawn_points_cut) cut.push_back(chart::drawn_points_cut_warning("PPTX", *chart));
    chart->user_shapes =
        chart::parse_chart_user_shapes(archive, path, *text, theme.colors, color_map, fonts, chart_line_styles(theme));
    // The chart is moved away here, so the dark style, the cut warning and the user shapes have to
    // be dealt with before this line.
    charts.insert_or_assign(id, std::move(*chart));
  }
  if (dropped_series > 0)
    warnings.push_back(ConversionWarning::skipped("PPTX", "Chart series past 1048576 category points were left out (" +
                                                              std::to_string(dropped_series) + " series)"));
  warnings.insert(warnings.end(), cut.begin(), cut.end());
  const std::vector<model::Rgb> accents = drawingml::theme_accent_colors(theme.colors);
  for (const GraphicFrame& frame : frames)
    if (auto element = pptx_chart_element(charts, accents, fonts, frame)) out.push_back(std::move(*element));
  return out;
}

}  // namespace kestrevane::parser::pptx
