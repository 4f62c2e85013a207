#include "kestrevane/parser/pptx/pptx_deck_charts.h"

#include "base/number_parse.h"
#include "kestrevane/parser/chart/chart_part.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx_chart_element.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

std::int64_t int_or_zero(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text ? qv::base::parse_i64(*text).value_or(0) : 0;
}

std::vector<GraphicFrame> chart_frames(std::string_view slide_xml) {
  std::vector<GraphicFrame> frames;
  xml::Reader reader(slide_xml);
  bool in_frame = false, in_xfrm = false;
  GraphicFrame current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return frames;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start)) {
      if (name == "graphicFrame" && !in_frame) {
        in_frame = true;
        current = GraphicFrame{};
      } else if (name == "xfrm" && in_frame) {
        in_xfrm = true;
      }
    } else if (e.is(xml::EventKind::End)) {
      if (name == "graphicFrame") in_frame = false;
      if (name == "xfrm") in_xfrm = false;
    } else if (e.is(xml::EventKind::Empty)) {
      if (in_xfrm && name == "off") {
        current.x = int_or_zero(e, "x");
        current.y = int_or_zero(e, "y");
      } else if (in_xfrm && name == "ext") {
        current.cx = int_or_zero(e, "cx");
        current.cy = int_or_zero(e, "cy");
      } else if (in_frame && name == "chart") {
        if (const auto id = attr_value(e, "r:id")) {
          GraphicFrame frame = current;
          frame.relationship_id = *id;
          frames.push_back(std::move(frame));
        }
      }
    }
  }
}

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
  const std::vector<GraphicFrame> frames = chart_frames(slide_xml);
  if (frames.empty()) return out;
  const auto rels_text = read_part_text(archive, relationships_part_path(slide_path));
  if (!rels_text) return out;
  SlideChartMap charts;
  const ThemeFonts fonts = theme.fonts();
  std::size_t dropped_series = 0;
  for (const auto& [id, target] : parse_relationship_map(*rels_text)) {
    const std::string lower = ascii_lower(target);
    if (lower.find("chart") == std::string::npos || lower.find("chartstyle") != std::string::npos ||
        lower.find("chartcolor") != std::string::npos)
      continue;
    const std::string path = resolve_part_target(slide_path, target);
    const auto text = read_part_text(archive, path);
    if (!text) continue;
    std::size_t dropped = 0;
    auto chart = chart::load_chart_part(archive, path, *text, theme.colors, color_map, &dropped);
    dropped_series += dropped;
    if (!chart) continue;
    chart->user_shapes =
        chart::parse_chart_user_shapes(archive, path, *text, theme.colors, color_map, fonts, chart_line_styles(theme));
    charts.insert_or_assign(id, std::move(*chart));
  }
  if (dropped_series > 0)
    warnings.push_back(ConversionWarning::skipped("PPTX", "Chart series past 1048576 category points were left out (" +
                                                              std::to_string(dropped_series) + " series)"));
  const std::vector<model::Rgb> accents = drawingml::theme_accent_colors(theme.colors);
  for (const GraphicFrame& frame : frames)
    if (auto element = pptx_chart_element(charts, accents, fonts, frame)) out.push_back(std::move(*element));
  return out;
}

}  // namespace kestrevane::parser::pptx
